#include "settings/Nastroiki.h"

#include "settings/SettingsButtons.h"
#include "settings/SignatoryNames.h"

#include "common/HoverPictureSwap.h"
#include "common/OnDemandWindow.h"
#include "common/Paths.h"
#include "common/Pictures.h"
#include "common/RefusalTip.h"
#include "common/ScreenTwips.h"
#include "common/SortedCombo.h"
#include "common/Twips.h"
#include "common/WindowLook.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>
#include <utility>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace settings {

namespace {

const QColor kHeadingColour(128, 0, 0);  // &H00000080&, dark red

// The values have no length limit of their own: a text box's default of 32,767
// characters would cut a longer stored value at the next save.
constexpr int kAnyLength = std::numeric_limits<int>::max();

constexpr int kClientWidth = 12150;  // twips
constexpr int kClientHeight = 4575;

struct Place {
    int left, top, width, height;  // twips
};

// clang-format off
constexpr std::array<Place, 10> kTextPlaces{{
    {120, 600, 5775, 285},  {120, 960, 5775, 285},  {120, 1680, 5775, 285}, {120, 2040, 5775, 285},
    {120, 3000, 2775, 285}, {120, 3360, 2775, 285}, {120, 3720, 2775, 285},
    {3120, 3000, 2775, 285}, {3120, 3360, 2775, 285}, {3120, 3720, 2775, 285},
}};
// clang-format on

// clang-format off
constexpr std::array<Place, kSignatoryBoxes> kComboPlaces{{
    {8280, 600, 3735, 315},  {8280, 960, 3735, 315},  {8280, 1320, 3735, 315},
    {8280, 2280, 3735, 315}, {8280, 2640, 3735, 315}, {8280, 3000, 3735, 315},
}};
// clang-format on

enum class LabelLook { Heading, Role, InstallCaption };

struct LabelSpec {
    Place place;
    LabelLook look;
    const char* caption;  // UTF-8
};

// Label1 .. Label13.
// clang-format off
constexpr std::array<LabelSpec, 13> kLabels{{
    {{120, 240, 5775, 375}, LabelLook::Heading, "Полное наименование организации образования Рус"},
    {{120, 1320, 5775, 375}, LabelLook::Heading, "Полное наименование организации образования Каз"},
    {{120, 2640, 2775, 375}, LabelLook::Heading, "Оценки РУС"},
    {{3120, 2640, 2775, 375}, LabelLook::Heading, "Оценки КАЗ"},
    {{6120, 600, 2535, 255}, LabelLook::Role, "Директор"},
    {{6120, 960, 2415, 255}, LabelLook::Role, "Заместитель директора"},
    {{6120, 1320, 2535, 255}, LabelLook::Role, "Классный руководитель"},
    {{6120, 240, 3735, 255}, LabelLook::Heading, "Руководители РУС"},
    {{6120, 1920, 3735, 255}, LabelLook::Heading, "Руководители КАЗ"},
    {{6120, 2280, 1935, 255}, LabelLook::Role, "Директор"},
    {{6120, 2640, 2055, 255}, LabelLook::Role, "Заместитель директора"},
    {{6120, 3000, 2415, 255}, LabelLook::Role, "Классный руководитель"},
    {{6120, 3600, 1935, 735}, LabelLook::InstallCaption, "Установить если не поддерживается Казахский язык"},
}};
// clang-format on

// Line1 .. Line8, two pixels wide, from one point to the other (twips); every one is
// horizontal or vertical.
struct LineSpec {
    int x1, y1, x2, y2;
    bool grey;  // &H00404040&; otherwise the default line colour (the window text colour)
};
// clang-format off
constexpr std::array<LineSpec, 8> kLines{{
    {120, 120, 12000, 120, false},
    {6000, 4440, 12000, 4440, false},
    {120, 4440, 6000, 4440, true},
    {6000, 120, 6000, 4440, true},
    {120, 2520, 5880, 2520, true},
    {3000, 2520, 3000, 4440, true},
    {6120, 1800, 12000, 1800, true},
    {6120, 3480, 12000, 3480, true},
}};
// clang-format on
static_assert([] {
    for (const LineSpec& line : kLines)
        if (line.x1 != line.x2 && line.y1 != line.y2)
            return false;
    return true;
}());

void SetColour(QWidget& widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(role, colour);
    widget.setPalette(palette);
}

// Starts the program detached, without a shell, found by the system's search for a bare
// program name; the reason when it cannot be started.
std::optional<QString> StartDetached(const QString& program) {
    QProcess process;
    process.setProgram(program);
    // It reads and writes nothing of ours: it must not hold the program's standard streams.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    // Its window opens minimised and takes the focus.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_SHOWMINIMIZED;
    });
#endif
    if (process.startDetached())
        return std::nullopt;
    return process.errorString();
}

// Told once, at the close whose save failed. The values go into the main window's file
// at the program's close (its lines 75 to 90): the file that close will write.
QString KeptInLayoutFileNotice() {
    return QStringLiteral(
               "Введённые значения остаются в силе: программа работает с ними дальше, но, пока файл "
               "настроек не удастся записать, они хранятся только в \"%1\", который записывается при "
               "закрытии программы.")
        .arg(common::StoredWritePath(common::kLayoutFile));
}

}  // namespace

QString DesignText(common::SettingsValue which) {
    using common::SettingsValue;
    switch (which) {
        case SettingsValue::GradeWord5Russian:
            return QStringLiteral("5 (отлично)");
        case SettingsValue::GradeWord4Russian:
            return QStringLiteral("4 (хорошо)");
        case SettingsValue::GradeWord3Russian:
            return QStringLiteral("3 (удовлетв)");
        case SettingsValue::GradeWord5Kazakh:
            return QStringLiteral("5 (үздік)");
        case SettingsValue::GradeWord4Kazakh:
            return QStringLiteral("4 (жақсы)");
        case SettingsValue::GradeWord3Kazakh:
            return QStringLiteral("3 (қанағат)");
        default:
            return {};
    }
}

Nastroiki::Nastroiki()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Nastroiki"));
    setWindowTitle(QStringLiteral("Настройки текста"));
    setWindowIcon(common::ProgramIcon());
    setFixedSize(mScale.px(kClientWidth), mScale.px(kClientHeight));
    common::FillWithWindowBackground(*this);

    for (std::size_t i = 0; i < kLines.size(); ++i) {
        const LineSpec& spec = kLines[i];
        auto* line = new QWidget(this);
        line->setObjectName(QStringLiteral("Line%1").arg(i + 1));
        const int x = mScale.px(spec.x1);
        const int y = mScale.px(spec.y1);
        if (spec.y1 == spec.y2)
            line->setGeometry(x, y - 1, mScale.px(spec.x2) - x, 2);
        else
            line->setGeometry(x - 1, y, 2, mScale.px(spec.y2) - y);
        SetColour(*line, QPalette::Window, spec.grey ? common::kTextGrey : palette().color(QPalette::WindowText));
        line->setAutoFillBackground(true);
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    for (std::size_t i = 0; i < kLabels.size(); ++i) {
        const LabelSpec& spec = kLabels[i];
        auto* label = new QLabel(QString::fromUtf8(spec.caption), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setGeometry(mScale.rect(spec.place.left, spec.place.top, spec.place.width, spec.place.height));
        switch (spec.look) {
            case LabelLook::Heading:
                label->setFont(common::TimesBold(12));
                SetColour(*label, QPalette::WindowText, kHeadingColour);
                break;
            case LabelLook::Role:
                label->setFont(common::TimesBold(9.75));
                SetColour(*label, QPalette::WindowText, common::kTextGrey);
                break;
            case LabelLook::InstallCaption:
                label->setFont(common::TimesBold(9.75));
                label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
                label->setWordWrap(true);
                break;
        }
    }

    for (int i = 0; i < 10; ++i) {
        const Place& place = kTextPlaces[i];
        auto* edit = new QLineEdit(DesignText(common::SettingsValueNumber(i + 1)), this);  // Text n holds value n
        edit->setObjectName(QStringLiteral("Text%1").arg(i + 1));
        edit->setGeometry(mScale.rect(place.left, place.top, place.width, place.height));
        edit->setFont(common::TimesBold(9.75));
        common::AcceptOnlyStorableText(*edit);
        edit->setMaxLength(kAnyLength);
        mTexts[i] = edit;
    }
    for (int i = 0; i < kSignatoryBoxes; ++i) {
        const Place& place = kComboPlaces[i];
        auto* box = new QComboBox(this);
        box->setObjectName(QStringLiteral("Combo%1").arg(i + 1));
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);  // typing never adds an item
        box->setCompleter(nullptr);                 // nor completes, so the typed form stands
        common::AcceptOnlyStorableText(*box->lineEdit());
        common::IgnoreWheelWhileClosed(*box);  // a wheel would put another name in
        box->lineEdit()->setMaxLength(kAnyLength);
        box->setGeometry(mScale.rect(place.left, place.top, place.width, place.height));
        mCombos[i] = box;
    }
    for (int i = 0; i < 9; ++i)
        setTabOrder(mTexts[i], mTexts[i + 1]);
    setTabOrder(mTexts[9], mCombos[0]);
    for (int i = 0; i < kSignatoryBoxes - 1; ++i)
        setTabOrder(mCombos[i], mCombos[i + 1]);

    // Image1, the InstallSupportButton, with its normal and hover pictures (Image2, Image3).
    mButtons = new common::HoverPictureSwap(this, kSettingsButtons, kSettingsBackgroundResetSet);
    connect(mButtons->button(kInstallSupportButton), &common::PictureButton::clicked, this,
            &Nastroiki::RunSupportInstaller);

    common::CentreOnScreen(*this, common::Centring::Frame);
}

void Nastroiki::load() {
    for (int box = 1; box <= kSignatoryBoxes; ++box)
        LoadSignatoryNameList(box);
    // A close that could not write the file left it older than what the user typed: its
    // values would undo those edits. The user was told at that close.
    if (SettingsFileBehind()) {
        setValues(*HeldSettings());
        return;
    }
    mSettingsFileRead = common::ReadStoredFile(common::kSettingsFile, kSettingsValues);
    noteRead(mSettingsFileRead);
    const common::LinesRead& read = mSettingsFileRead.read;
    if (read.error && HeldSettings()) {
        mUnreadSettingsFile = read.error;
        setValues(*HeldSettings());
        return;
    }
    // Before start-up holds any values (the layout file's lines replace them at once), a
    // missing or short file leaves the design texts for the values it does not give.
    const int count = std::min<int>(kSettingsValues, static_cast<int>(read.lines.size()));
    for (int n = 1; n <= count; ++n)
        setValue(n, read.lines[n - 1]);
}

void Nastroiki::noteRead(const common::StoredRead& read) {
    if (!read.notice.isEmpty())
        mReadNotices << read.notice;
}

QStringList Nastroiki::takeReadNotices() { return std::exchange(mReadNotices, {}); }

void Nastroiki::setValues(const SettingsRecord& values) {
    for (int n = 1; n <= kSettingsValues; ++n)
        setValue(n, values[n - 1]);
}

SettingsRecord Nastroiki::record() const {
    SettingsRecord values;
    for (int n = 1; n <= kSettingsValues; ++n)
        values[n - 1] = value(n);
    return values;
}

QString Nastroiki::value(common::SettingsValue which) const {
    const int box = common::BoxNumber(which);
    return common::HeldInDropDown(which) ? mCombos[box - 1]->currentText() : mTexts[box - 1]->text();
}

void Nastroiki::setValue(common::SettingsValue which, const QString& text) {
    const int box = common::BoxNumber(which);
    if (common::HeldInDropDown(which))
        mCombos[box - 1]->setEditText(text);
    else
        mTexts[box - 1]->setText(text);
}

QString Nastroiki::value(int n) const { return value(common::SettingsValueNumber(n)); }

void Nastroiki::setValue(int n, const QString& text) { setValue(common::SettingsValueNumber(n), text); }

QLineEdit& Nastroiki::text(int box) const { return *mTexts[box - 1]; }
QComboBox& Nastroiki::combo(int box) const { return *mCombos[box - 1]; }

void Nastroiki::LoadSignatoryNameList(int box) {
    QStringList& list = mLists[box - 1];
    QComboBox& combo = *mCombos[box - 1];
    const common::StoredFileSpec& file = common::NameListFile(box);
    common::StoredRead& read = mListReads[box - 1];
    read = common::ReadStoredFile(file);
    noteRead(read);
    // A file that is there but gave nothing, with no file kept beside it, gives an empty
    // list: start-up tells so, and the close writes beside it.
    list = read.read.error ? QStringList() : std::move(read.read.lines);
    read.read.lines.clear();
    // Names kept beside the file join its own, each once, until the close puts them back.
    if (common::BesideWaiting(file))
        RemoveDuplicateNames(list);
    // One sort and one insertion: the same items in the same order as adding each at
    // its sorted place, in time that stays short for lists of many thousand names.
    QStringList sorted = list;
    std::stable_sort(sorted.begin(), sorted.end(), common::SortedBefore);
    const QSignalBlocker quiet(combo);
    combo.clear();
    combo.addItems(sorted);
    combo.setCurrentIndex(-1);
    combo.setEditText(QString());
}

common::StoredWrite Nastroiki::UpdateSignatoryNameList(int box) {
    const common::StoredFileSpec& file = common::NameListFile(box);
    const QString name = mCombos[box - 1]->currentText();
    // An empty box leaves the list and its file as they are, unless names kept beside the
    // file are to go back into it.
    if (name.isEmpty() && !common::BesideWaiting(file))
        return {};
    QStringList& list = mLists[box - 1];
    list = WithSignatoryName(list, name);
    // Written whole: a failed write leaves the file as it was, never a shortened list.
    common::StoredWrite written = common::WriteStoredFile(file, list);
    LoadSignatoryNameList(box);
    return written;
}

Nastroiki::SaveOutcome Nastroiki::SaveSettings() {
    SaveOutcome outcome;
    QStringList values;
    for (int n = 1; n <= kSettingsValues; ++n)
        values.append(value(n));
    const common::StoredWrite settingsWritten = common::WriteStoredFile(common::kSettingsFile, values);
    outcome.settingsFile = settingsWritten.error;
    if (!settingsWritten.notice.isEmpty())
        outcome.notices << settingsWritten.notice;
    // Each list on its own: one that cannot be written does not stop the others.
    for (int box = 1; box <= kSignatoryBoxes; ++box) {
        const common::StoredWrite written = UpdateSignatoryNameList(box);
        if (written.error)
            outcome.nameLists.push_back(*written.error);
        if (!written.notice.isEmpty())
            outcome.notices << written.notice;
    }
    return outcome;
}

void Nastroiki::closeEvent(QCloseEvent* event) {
    const SettingsRecord typed = record();
    const SaveOutcome saved = SaveSettings();
    // What the user typed stays in effect, for the next fill and for the layout file at the
    // program's close, whether or not the settings file took it. Held once start-up holds
    // values, and always where the file could not take them.
    if (saved.settingsFile)
        HoldSettings(typed, SettingsFile::Behind);
    else if (HeldSettings())
        HoldSettings(typed);
    const bool failed = saved.settingsFile || !saved.nameLists.empty();
    if (failed || !saved.notices.isEmpty()) {
        // The list updates emptied the signatory boxes; while the user reads the message the
        // window shows what was typed.
        setValues(typed);
        QStringList lines;
        if (failed)
            lines.append(QStringLiteral("Не удалось сохранить настройки:"));
        if (saved.settingsFile)
            lines.append(saved.settingsFile->message());
        for (const common::IoError& failure : saved.nameLists)
            lines.append(failure.message());
        if (saved.settingsFile)
            lines.append(KeptInLayoutFileNotice());
        lines += saved.notices;
        tell(lines.join(QLatin1Char('\n')));
    }
    setVisible(false);
    event->accept();  // the close is never refused; the window is deleted with it
}

void Nastroiki::RunSupportInstaller() {
    const QString program = QString::fromLatin1(kSupportInstaller);
    if (const std::optional<QString> reason = StartDetached(program))
        tell(QStringLiteral("Программа установки \"%1\" не найдена или не запускается (%2).").arg(program, *reason));
}

void Nastroiki::tell(const QString& message) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, this);
    box.exec();
}

Nastroiki& nastroiki() { return common::OnDemandWindow<Nastroiki>::get(); }
bool NastroikiExists() { return common::OnDemandWindow<Nastroiki>::exists(); }

QString HeldSettingsNotice(const common::IoError& unread) {
    return unread.message() +
           QStringLiteral("\nНастройки взяты те, что программа хранит с последнего закрытия окна настроек.");
}

void OpenSettingsWindow() {
    const bool existed = NastroikiExists();
    Nastroiki& window = nastroiki();
    common::ShowAndRaise(window);
    window.setVisible(true);
    QStringList told;
    if (!existed && window.unreadSettingsFile())
        told << HeldSettingsNotice(*window.unreadSettingsFile());
    told << window.takeReadNotices();
    if (!told.isEmpty())
        window.tell(told.join(QStringLiteral("\n\n")));
}

}  // namespace settings
