#include "app/Help.h"

#include "common/OnDemandWindow.h"
#include "common/Pictures.h"
#include "common/ScreenTwips.h"
#include "common/WindowLook.h"

#include <QGroupBox>
#include <QLabel>

#include <algorithm>
#include <array>

namespace app {
namespace {

// Places in twips; the labels' places are within the frame.
constexpr int kClientWidth = 6495;
constexpr int kClientHeight = 2970;

struct HelpLabel {
    const char* name;
    const char* text;  // UTF-8
    int left, top, width, height;
};

// clang-format off
constexpr std::array<HelpLabel, 8> kLabels{{
    {"Label1", "Операционные системы:", 240, 360, 2415, 255},
    {"Label2", "WIN XP, WIN7, WIN8, WIN10", 2760, 360, 2655, 255},
    {"Label3", "Оперативная память:", 240, 720, 2175, 255},
    {"Label4", "512 МБ", 2760, 720, 1455, 255},
    {"Label5", "Дисковое пространство:", 240, 1080, 2175, 255},
    {"Label6", "100 МБ", 2760, 1080, 1455, 255},
    {"Label7", "Программное обеспечение:", 240, 1440, 2295, 255},
    {"Label8", "Для правильной работы программы требуется Microsoft Excell", 2760, 1440, 3375,
     495},
}};
// clang-format on

}  // namespace

Help::Help(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Help"));
    setWindowTitle(QStringLiteral("Системные требования и авторское право"));
    setWindowIcon(common::ProgramIcon());
    // Fixed single border with a close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(common::ScreenSize(this, kClientWidth, kClientHeight));

    common::FillWithWindowBackground(*this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);

    auto* frame = new QGroupBox(QStringLiteral("Системные требования"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFont(common::TimesBold(11.25));
    frame->setGeometry(common::ScreenRect(this, 120, 120, 6255, 2295));

    for (const HelpLabel& spec : kLabels) {
        auto* label = new QLabel(QString::fromUtf8(spec.text), frame);
        label->setObjectName(QString::fromLatin1(spec.name));
        label->setFont(common::TimesBold(9.75));
        // A QLabel paints no background of its own, so it shows the window's colour.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(spec.height > 255);  // Label8 takes two lines
        QRect place = common::ScreenRect(this, spec.left, spec.top, spec.width, spec.height);
        // The design widths were measured with another renderer of the face; a one-line
        // label grows just enough that its text is never cut off (the right column stays
        // clear of the left one either way).
        if (!label->wordWrap())
            place.setWidth(std::max(place.width(), label->sizeHint().width()));
        label->setGeometry(place);
    }

    common::CentreOnScreen(*this, common::Centring::ClientArea);
}

Help* help() { return &common::OnDemandWindow<Help>::get(); }

void ShowHelp() { common::ShowAndRaise(*help()); }

}  // namespace app
