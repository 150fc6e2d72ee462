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
#include <QWindow>

#include <xcb/xproto.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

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

namespace {

QString LayoutPath() { return common::ProgramFile(QString::fromLatin1(kLayoutFile)); }
QString BesidePath() { return common::ProgramFile(QString::fromLatin1(kLayoutBesideFile)); }
QString SettingsPath() { return common::ProgramFile(QString::fromLatin1(settings::kSettingsFile)); }

// What a position slot holds when the layout file does not give its line: its field's
// design place in twips; the spare pair stays empty.
QString DesignSlotText(int slot) {
    for (const common::FieldSpec& field : common::kFields) {
        if (field.ySlot == slot)
            return QString::number(field.top);
        if (field.xSlot == slot)
            return QString::number(field.left);
    }
    return {};
}

// The lines from `first` on that fall in [from, to], as "60–74" (or "74" alone).
QString LineRange(int first, int from, int to) {
    const int start = std::max(first, from);
    return start == to ? QString::number(to) : QStringLiteral("%1–%2").arg(start).arg(to);
}

// Which of the layout file's lines were missing and what stands in their place; the
// lines from `firstMissing` to the last are missing.
QString MissingLayoutLinesNotice(const common::LinesRead& read, int firstMissing, bool unread) {
    const QString path = LayoutPath();
    QStringList text;
    if (read.missing)
        text << QStringLiteral("Файл \"%1\" не найден.").arg(path);
    else if (unread)
        text << QStringLiteral("Файл \"%1\" не прочитан: %2.").arg(path, read.error->reason);
    else if (firstMissing == 1)
        text << QStringLiteral("Файл \"%1\" пуст, а в нём должно быть %2 строки.").arg(path).arg(kLayoutLines);
    else if (firstMissing == kLayoutLines)
        text << QStringLiteral("В файле \"%1\" нет строки %2: он кончается на строке %3.")
                    .arg(path)
                    .arg(kLayoutLines)
                    .arg(kLayoutLines - 1);
    else
        text << QStringLiteral("В файле \"%1\" нет строк с %2 по %3: он кончается на строке %4.")
                    .arg(path)
                    .arg(firstMissing)
                    .arg(kLayoutLines)
                    .arg(firstMissing - 1);
    // The missing lines are always the file's end: the runs of the map from there on.
    QStringList positions;
    QString settingsLines;
    for (const LayoutRun& run : kLayoutMap) {
        if (run.lastLine < firstMissing)
            continue;
        const QString lines = LineRange(firstMissing, run.firstLine, run.lastLine);
        if (run.holder == LayoutHolder::PositionStore)
            positions << lines;
        else
            settingsLines = lines;
    }
    QStringList instead;
    if (firstMissing == kLayoutLines) {
        instead << QStringLiteral("строка %1 — место поля по макету").arg(kLayoutLines);
    } else if (!positions.isEmpty()) {
        QString entry = QStringLiteral("строки %1 — места полей по макету").arg(positions.join(QStringLiteral(" и ")));
        if (firstMissing <= 72)
            entry += firstMissing <= 71 ? QStringLiteral(" (запасные строки 71 и 72 пусты)")
                                        : QStringLiteral(" (запасная строка 72 пуста)");
        instead << entry;
    }
    if (!settingsLines.isEmpty())
        instead << (settingsLines.contains(u'–') ? QStringLiteral("строки %1 — настройки из файла \"%2\"")
                                                 : QStringLiteral("строка %1 — настройка из файла \"%2\""))
                       .arg(settingsLines, SettingsPath());
    const QString lead = firstMissing == 1              ? QStringLiteral("Вместо его строк")
                         : firstMissing == kLayoutLines ? QStringLiteral("Вместо неё")
                                                        : QStringLiteral("Вместо недостающих строк");
    text << lead + QStringLiteral(": ") + instead.join(QStringLiteral("; ")) + QLatin1Char('.');
    if (unread)
        text << QStringLiteral(
                    "Файл \"%1\" программа не перезапишет: при закрытии расположение полей и настройки будут "
                    "записаны в файл \"%2\".")
                    .arg(path, BesidePath());
    else
        text << QStringLiteral("При закрытии программы файл будет записан целиком.");
    return text.join(QLatin1Char('\n'));
}

// The layout file could not be read, and start-up took what the last close wrote beside it.
QString BesideLayoutNotice(const common::IoError& unread) {
    return QStringLiteral(
               "Файл \"%1\" не прочитан: %3.\n"
               "Расположение полей и настройки взяты из файла \"%2\", куда программа записала их при прошлом "
               "закрытии.\n"
               "Файл \"%1\" программа не перезапишет: при закрытии расположение полей и настройки снова будут "
               "записаны в файл \"%2\".")
        .arg(LayoutPath(), BesidePath(), unread.reason);
}

// The settings file and the name lists as the settings window's load at start-up found
// them: a settings file not read whole is told where its values were needed, and any
// such file that is there but could not be read is told in any case.
QStringList SettingsFilesNotice(const settings::Nastroiki& window, bool settingsLinesMissing) {
    QStringList notices;
    const common::LinesRead& settingsRead = window.settingsFileRead();
    if (settingsRead.error && (settingsRead.unreadable() || settingsLinesMissing))
        notices << settingsRead.error->message() + QLatin1Char('\n') +
                       (settingsLinesMissing
                            ? QStringLiteral("Настройки, которых нет ни в нём, ни в файле \"%1\", взяты по умолчанию.")
                            : QStringLiteral("Настройки взяты из файла \"%1\"."))
                           .arg(LayoutPath());
    for (int box = 1; box <= settings::kSignatoryBoxes; ++box)
        if (const auto& error = window.listReadError(box))
            notices << error->message() + QLatin1Char('\n') +
                           QStringLiteral(
                               "Список имён этого поля пуст; при закрытии окна настроек файл не будет "
                               "перезаписан.");
    return notices;
}

}  // namespace

std::optional<common::IoError> Brivna::LoadStoredLayout() {
    // The whole file is read before anything is stored.
    const common::LinesRead read = common::ReadExactLines(LayoutPath(), kLayoutLines);
    // A file that is there but gave nothing keeps whatever it holds: the close leaves it
    // and writes beside it, and while it stays so, each start goes on from there.
    mLayoutUnread = read.unreadable();
    std::optional<common::LinesRead> beside;
    if (mLayoutUnread)
        if (common::LinesRead saved = common::ReadExactLines(BesidePath(), kLayoutLines); !saved.error)
            beside = std::move(saved);
    const common::LinesRead& source = beside ? *beside : read;
    const int given = std::min<int>(kLayoutLines, static_cast<int>(source.lines.size()));
    preview::Korrect& store = preview::korrect();
    for (int n = 1; n <= kLayoutLines; ++n) {
        const LayoutPlace place = PlaceOfLayoutLine(n);
        if (place.holder == LayoutHolder::PositionStore)
            store.setText(place.index, n <= given ? source.lines[n - 1] : DesignSlotText(place.index));
        else if (n <= given)
            settings::nastroiki().setValue(place.index, source.lines[n - 1]);  // the first touch runs its load
        else
            settings::nastroiki();  // created with its load: the settings file's value stays
    }
    settings::Nastroiki& settingsWindow = settings::nastroiki();
    settingsWindow.show();
    settingsWindow.setVisible(false);
    settings::HoldSettings(settingsWindow.record());
    PlacePreviewFields();
    QStringList notices;
    if (beside)
        notices << BesideLayoutNotice(*read.error);
    else if (read.error)
        notices << MissingLayoutLinesNotice(read, given + 1, mLayoutUnread);
    notices << SettingsFilesNotice(settingsWindow, given < kSettingsLines.lastLine);
    if (const QString bad = BadPositionsNotice(beside ? BesidePath() : LayoutPath()); !bad.isEmpty())
        notices << bad;
    mStartUpNotice = notices.join(QStringLiteral("\n\n"));
    mCheck1->setChecked(true);
    return read.error;
}

void PlacePreviewFields() {
    // A preview window created by this touch has just placed them in its own load.
    preview::printVied().LoadFieldPositions();
}

namespace {

// A stored text as a message quotes it: whole when short, else its start and its length,
// so that a line of millions of characters leaves its line number and field in view.
QString Quoted(const QString& text) {
    constexpr qsizetype kShown = 40;
    if (text.size() <= kShown)
        return QStringLiteral("«%1»").arg(text);
    return QStringLiteral("«%1…» (всего знаков: %2)").arg(text.left(kShown)).arg(text.size());
}

}  // namespace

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
                bad.push_back(
                    {*LayoutLineOfSlot(slot), QStringLiteral("%1 — не число: поле %2 по %3 остаётся на месте по макету")
                                                  .arg(Quoted(stored))
                                                  .arg(field.number)
                                                  .arg(axis)});
            else if (placed.outOfRange)
                bad.push_back({*LayoutLineOfSlot(slot),
                               QStringLiteral("%1 — вне пределов от 0 до %2: поле %3 по %4 поставлено на %5")
                                   .arg(Quoted(stored))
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
    const QString path = layoutSavePath();
    auto error = common::WriteLinesAtomically(path, values);
    if (!error && mLayoutUnread)
        mShutDownNotice += (mShutDownNotice.isEmpty() ? QString() : QStringLiteral("\n\n")) +
                           QStringLiteral(
                               "Файл \"%1\" при запуске не читался, и программа его не перезаписала. "
                               "Расположение полей и настройки записаны в файл \"%2\", и, пока \"%1\" не "
                               "читается, программа начинает с него. Чтобы они снова хранились в \"%1\", "
                               "поставьте этот файл на его место.")
                               .arg(LayoutPath(), path);
    return error;
}

QString Brivna::layoutSavePath() const {
    return common::ProgramFile(QString::fromLatin1(mLayoutUnread ? kLayoutBesideFile : kLayoutFile));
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
