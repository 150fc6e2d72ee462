#include "app/Brivna.h"

#include "app/CertificatePage.h"
#include "app/FormatAndPreview.h"
#include "app/Help.h"
#include "app/MainButtons.h"
#include "common/FieldTable.h"
#include "common/HoverPictureSwap.h"
#include "common/Pictures.h"
#include "common/SortedCombo.h"
#include "common/Paths.h"
#include "common/ScreenTwips.h"
#include "common/WindowLook.h"
#include "preview/Korrect.h"
#include "preview/PrintVied.h"
#include "settings/Nastroiki.h"
#include "students/SpreadsheetView.h"
#include "students/StudentPanel.h"
#include "students/StudentSheetTemplate.h"
#include "text_format/Format.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace app {

namespace {

const QColor kTextColour(64, 64, 64);  // &H00404040&

constexpr int kClientWidth = 13950;  // twips
constexpr int kClientHeight = 9450;
constexpr int kSpreadsheetLeft = 120;
constexpr int kSpreadsheetTop = 1680;

void SetTextColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget.setPalette(palette);
}

}  // namespace

Brivna::Brivna() {
    setObjectName(QStringLiteral("Brivna"));
    setWindowTitle(QStringLiteral("Brivna"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    common::FillWithWindowBackground(*this);
    setMouseTracking(true);

    resize(common::ScreenSize(this, kClientWidth, kClientHeight));

    mCheck1 = new QCheckBox(QStringLiteral("Русский"), this);
    mCheck1->setObjectName(QStringLiteral("Check1"));
    placeInTwips(*mCheck1, 120, 240, 1815, 255);
    mCheck2 = new QCheckBox(QStringLiteral("Казахский"), this);
    mCheck2->setObjectName(QStringLiteral("Check2"));
    placeInTwips(*mCheck2, 2160, 240, 1695, 255);
    for (QCheckBox* box : {mCheck1, mCheck2}) {
        box->setFont(common::TimesBold(12));
        SetTextColour(*box, kTextColour);
    }

    mLabel1 = new QLabel(QStringLiteral("Выбор данных"), this);
    mLabel1->setObjectName(QStringLiteral("Label1"));
    mLabel1->setFont(common::TimesBold(11.25));
    SetTextColour(*mLabel1, kTextColour);
    placeInTwips(*mLabel1, 120, 720, 1695, 255);

    mCombo1 = new QComboBox(this);
    mCombo1->setObjectName(QStringLiteral("Combo1"));
    common::MakeEditableForPicksOnly(*mCombo1);  // typing into it runs nothing
    placeInTwips(*mCombo1, 1800, 720, 6015, 315);

    mText4 = new QLineEdit(this);
    mText4->setObjectName(QStringLiteral("Text4"));
    mText4->setEnabled(false);
    mText4->setFont(common::TimesBold(9.75));
    placeInTwips(*mText4, 120, 1200, 8775, 285);

    mSpreadsheet1 = new students::SpreadsheetView(this);
    mSpreadsheet1->setWorkbook(students::StudentSheetTemplate());
    placeInTwips(*mSpreadsheet1, kSpreadsheetLeft, kSpreadsheetTop, 13575, 7575);
    mStudents = new students::StudentPanel(*mSpreadsheet1, *mCombo1, *mCheck1, *mCheck2, PreviewWindowPage(), *this);

    setWindowIcon(common::ProgramIcon());
    preview::SetOpenFormatWindow(&text_format::OpenFormatWindow);
    mButtons = new common::HoverPictureSwap(this, kMainButtons, kMainBackgroundResetSet);
    mButtons->addBackgroundControl(mText4);
    connect(&pictureButton(kFormatAndPreviewButton), &common::PictureButton::clicked, this,
            [this] { ApplyFormatAndShowPreview(mCheck1->isChecked(), mCheck2->isChecked()); });
    connect(&pictureButton(kOpenDataButton), &common::PictureButton::clicked, mStudents,
            &students::StudentPanel::OpenDataFile);
    connect(&pictureButton(kPreviewButton), &common::PictureButton::clicked, this, [] { preview::ShowPreview(); });
    connect(&pictureButton(kSettingsButton), &common::PictureButton::clicked, this,
            [] { settings::OpenSettingsWindow(); });
    connect(&pictureButton(kHelpButton), &common::PictureButton::clicked, this, [] { ShowHelp(); });
}

common::PictureButton& Brivna::pictureButton(int index) const { return *mButtons->button(index); }

void Brivna::placeInTwips(QWidget& control, int left, int top, int width, int height) const {
    control.setGeometry(common::ScreenRect(this, left, top, width, height));
}

std::optional<common::IoError> Brivna::LoadStoredLayout() {
    // The whole file is read before anything is stored, so a short file changes nothing.
    const common::LinesRead read =
        common::ReadExactLines(common::ProgramFile(QString::fromLatin1(kLayoutFile)), kLayoutLines);
    if (read.error)
        return read.error;
    preview::Korrect& store = preview::korrect();
    for (int n = 1; n <= kLayoutLines; ++n) {
        const QString& line = read.lines[n - 1];
        const LayoutPlace place = PlaceOfLayoutLine(n);
        if (place.holder == LayoutHolder::PositionStore)
            store.setText(place.index, line);
        else
            settings::nastroiki().setValue(place.index, line);  // the first touch runs its load
    }
    settings::Nastroiki& settingsWindow = settings::nastroiki();
    settingsWindow.show();
    settingsWindow.setVisible(false);
    settings::HoldSettings(settingsWindow.record());
    PlacePreviewFields();
    mStartUpNotice = BadPositionsNotice(common::ProgramFile(QString::fromLatin1(kLayoutFile)));
    mCheck1->setChecked(true);
    return std::nullopt;
}

void PlacePreviewFields() {
    // A preview window created by this touch has just placed them in its own load.
    preview::printVied().LoadFieldPositions();
}

QString BadPositionsNotice(const QString& path) {
    struct Bad {
        int line;
        QString text;
    };
    std::vector<Bad> bad;
    const preview::Korrect& store = preview::korrect();
    for (const common::FieldSpec& field : common::kFields) {
        for (const bool isY : {true, false}) {
            const int slot = isY ? field.ySlot : field.xSlot;
            const int max = isY ? preview::PrintVied::kMaxY : preview::PrintVied::kMaxX;
            const QString stored = store.text(slot);
            const preview::SlotPlacement placed = preview::PlacementOf(stored, max);
            const QString axis = isY ? QStringLiteral("Y") : QStringLiteral("X");
            if (!placed.twips)
                bad.push_back({*LayoutLineOfSlot(slot),
                               QStringLiteral("«%1» — не число: поле %2 по %3 остаётся на месте по макету")
                                   .arg(stored)
                                   .arg(field.number)
                                   .arg(axis)});
            else if (placed.outOfRange)
                bad.push_back({*LayoutLineOfSlot(slot),
                               QStringLiteral("«%1» — вне пределов от 0 до %2: поле %3 по %4 поставлено на %5")
                                   .arg(stored)
                                   .arg(max)
                                   .arg(field.number)
                                   .arg(axis)
                                   .arg(*placed.twips)});
        }
    }
    if (bad.empty())
        return {};
    std::sort(bad.begin(), bad.end(), [](const Bad& a, const Bad& b) { return a.line < b.line; });
    QStringList lines{QStringLiteral("В файле \"%1\" не годятся положения полей:").arg(path)};
    for (const Bad& entry : bad)
        lines.append(QStringLiteral("строка %1: %2;").arg(entry.line).arg(entry.text));
    lines.append(QStringLiteral("Строки останутся в файле как есть, пока поле не выбрано или не сдвинуто."));
    return lines.join(QLatin1Char('\n'));
}

std::optional<common::IoError> Brivna::SaveStoredLayout() {
    // A settings window closed by the user is created again from its files; where the
    // settings file can no longer be read it takes the held values, and the user is told.
    const bool settingsWindowExisted = settings::NastroikiExists();
    mShutDownNotice.clear();
    if (!settingsWindowExisted)
        if (const auto& unread = settings::nastroiki().unreadSettingsFile())
            mShutDownNotice = settings::HeldSettingsNotice(*unread);
    const preview::Korrect& store = preview::korrect();
    QStringList values;
    values.reserve(kLayoutLines);
    for (int n = 1; n <= kLayoutLines; ++n) {
        const LayoutPlace place = PlaceOfLayoutLine(n);
        values.append(place.holder == LayoutHolder::PositionStore ? store.text(place.index)
                                                                  : settings::nastroiki().value(place.index));
    }
    preview::korrect().setText(common::kStagingSlot, values.join(QStringLiteral("\r\n")));
    return common::WriteLinesAtomically(common::ProgramFile(QString::fromLatin1(kLayoutFile)), values);
}

void Brivna::closeEvent(QCloseEvent* event) {
    // The close always goes through, whatever the write gave.
    event->accept();
    if (!mEndStatus) {
        const auto error = SaveStoredLayout();
        mEndStatus = error ? 1 : 0;
        if (!mShutDownNotice.isEmpty())
            QMessageBox::warning(nullptr, QStringLiteral("Brivna"), mShutDownNotice);
        if (error)
            QMessageBox::critical(nullptr, QStringLiteral("Brivna"),
                                  QStringLiteral("Расположение полей и настройки не сохранены.\n") + error->message());
    }
    QCoreApplication::exit(*mEndStatus);
}

bool Brivna::SaveStoredLayoutUnattended() {
    const auto error = SaveStoredLayout();
    if (!mShutDownNotice.isEmpty())
        std::fprintf(stderr, "%s\n", mShutDownNotice.toUtf8().constData());
    if (error)
        std::fprintf(
            stderr, "%s\n",
            (QStringLiteral("Расположение полей и настройки не сохранены.\n") + error->message()).toUtf8().constData());
    return !error;
}

int Brivna::EndSession() {
    if (!mEndStatus)
        mEndStatus = SaveStoredLayoutUnattended() ? 0 : 1;
    return *mEndStatus;
}

void Brivna::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!mCentred) {
        mCentred = true;
        common::CentreOnScreen(*this, common::Centring::Frame);
    }
    fitSpreadsheetToWindow();
}

void Brivna::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitSpreadsheetToWindow();
}

void Brivna::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The window manager's frame arrives after the first showing and comes with a move:
    // only then is the outer size known.
    fitSpreadsheetToWindow();
}

void Brivna::fitSpreadsheetToWindow() {
    const double twipsPerPixel = common::kTwipsPerInch / logicalDpiX();
    const QRect outer = frameGeometry();
    mText2 = QString::number(qRound(outer.width() * twipsPerPixel));
    mText3 = QString::number(qRound(outer.height() * twipsPerPixel));
    // A minimised window reports sizes too small for the sheet: it then gets no area.
    const int width = std::max(0, mText2.toInt() - 500);
    const int height = std::max(0, mText3.toInt() - 2200);
    placeInTwips(*mSpreadsheet1, kSpreadsheetLeft, kSpreadsheetTop, width, height);
}

}  // namespace app
