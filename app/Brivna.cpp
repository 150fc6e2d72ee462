#include "app/Brivna.h"

#include "app/CertificatePage.h"
#include "app/FormatAndPreview.h"
#include "app/Help.h"
#include "app/MainButtons.h"
#include "common/FieldTable.h"
#include "common/HoverPictureSwap.h"
#include "common/Pictures.h"
#include "common/SortedCombo.h"
#include "common/ScreenTwips.h"
#include "common/StoredFiles.h"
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
#include <QWindow>

#include <xcb/xproto.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace app {

namespace {

constexpr int kClientWidth = 13950;  // twips
constexpr int kClientHeight = 9450;
constexpr int kSpreadsheetLeft = 120;
constexpr int kSpreadsheetTop = 1680;

// The window manager puts its frame round the window after the first showing, and changes
// it when the window is maximised or restored. Where the client area stays where it was,
// nothing but a property of the window says so (_NET_FRAME_EXTENTS): no move, no resize;
// and Qt takes a new frame in only once it has handled the events that bring it. Each
// property change and each configure notification of the window therefore runs `changed`
// once Qt has handled it.
class FrameWatch final : public QAbstractNativeEventFilter {
public:
    FrameWatch(QWidget& window, std::function<void()> changed) : mWindow(window), mChanged(std::move(changed)) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        xcb_window_t window = XCB_NONE;
        switch (event->response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY:
                window = static_cast<const xcb_property_notify_event_t*>(message)->window;
                break;
            case XCB_CONFIGURE_NOTIFY:
                window = static_cast<const xcb_configure_notify_event_t*>(message)->window;
                break;
            default:
                return false;
        }
        const QWindow* handle = mWindow.windowHandle();
        if (handle && handle->handle() && window == handle->winId())
            QMetaObject::invokeMethod(&mWindow, mChanged, Qt::QueuedConnection);
        return false;
    }

private:
    QWidget& mWindow;
    std::function<void()> mChanged;
};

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
        SetTextColour(*box, common::kTextGrey);
    }

    mLabel1 = new QLabel(QStringLiteral("Выбор данных"), this);
    mLabel1->setObjectName(QStringLiteral("Label1"));
    mLabel1->setFont(common::TimesBold(11.25));
    SetTextColour(*mLabel1, common::kTextGrey);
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
    mFrameWatch = std::make_unique<FrameWatch>(*this, [this] { fitSpreadsheetToWindow(); });
}

common::PictureButton& Brivna::pictureButton(int index) const { return *mButtons->button(index); }

void Brivna::placeInTwips(QWidget& control, int left, int top, int width, int height) const {
    control.setGeometry(common::ScreenRect(this, left, top, width, height));
}

std::optional<common::IoError> Brivna::LoadStoredLayout() {
    // The whole file is read before anything is stored.
    const common::StoredRead layout = common::ReadStoredFile(common::kLayoutFile, kLayoutLines);
    PutLayoutLines(layout.read.lines);
    settings::Nastroiki& settingsWindow = settings::nastroiki();
    settingsWindow.show();
    settingsWindow.setVisible(false);
    settings::HoldSettings(settingsWindow.record());
    PlacePreviewFields();
    mStartUpNotice = StartUpNotice(layout, settingsWindow);
    mCheck1->setChecked(true);
    return layout.ownError;
}

void PlacePreviewFields() {
    // A preview window created by this touch has just placed them in its own load.
    preview::printVied().LoadFieldPositions();
}

std::optional<common::IoError> Brivna::SaveStoredLayout() {
    // A settings window closed by the user is created again from its files; where the
    // settings file can no longer be read it takes the held values, and the user is told.
    // So is what a window created again since found and nobody was told yet.
    QStringList told;
    const bool settingsWindowExisted = settings::NastroikiExists();
    settings::Nastroiki& settingsWindow = settings::nastroiki();
    if (!settingsWindowExisted)
        if (const auto& unread = settingsWindow.unreadSettingsFile())
            told << settings::HeldSettingsNotice(*unread);
    told << settingsWindow.takeReadNotices();
    const QStringList values = GatherLayoutLines();
    preview::korrect().setText(common::kStagingSlot, values.join(QStringLiteral("\r\n")));
    const common::StoredWrite written = common::WriteStoredFile(common::kLayoutFile, values);
    if (!written.notice.isEmpty())
        told << written.notice;
    mShutDownNotice = told.join(QStringLiteral("\n\n"));
    return written.error;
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

void Brivna::fitSpreadsheetToWindow() {
    const double twipsPerPixel = common::kTwipsPerInch / logicalDpiX();
    // The window system's own view, frame included (the widget's frameGeometry may keep the
    // frame of an earlier size); before the window manager has put its frame on, the
    // outer size is the client area's.
    const QWindow* handle = windowHandle();
    const QRect outer = handle ? handle->frameGeometry() : frameGeometry();
    const int outerWidth = qRound(outer.width() * twipsPerPixel);  // twips
    const int outerHeight = qRound(outer.height() * twipsPerPixel);
    // A minimised window reports sizes too small for the sheet: it then gets no area.
    placeInTwips(*mSpreadsheet1, kSpreadsheetLeft, kSpreadsheetTop, std::max(0, outerWidth - 500),
                 std::max(0, outerHeight - 2200));
}

}  // namespace app
