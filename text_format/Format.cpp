#include "text_format/Format.h"

#include "common/FieldTable.h"
#include "common/Kz1048Validator.h"
#include "common/OnDemandWindow.h"
#include "common/Paths.h"
#include "common/RefusalTip.h"
#include "common/ScreenTwips.h"
#include "common/SortedCombo.h"
#include "common/StoredText.h"
#include "common/Twips.h"
#include "common/WindowLook.h"
#include "preview/PrintVied.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSignalBlocker>
#include <QValidator>

namespace text_format {

namespace {

std::function<void()>& Beep() {
    static std::function<void()> beep = [] { QApplication::beep(); };
    return beep;
}

// Applying one property: every field 1 to 38 gets it, the hidden school-name field and
// fields without a caption included. The first touch creates the preview window hidden.
void ApplyFontNameToFields(const QString& name) {
    for (int k = 1; k <= common::kFieldCount; ++k)
        preview::printVied().setFieldFontName(k, name);
}

void ApplyStyleWordToFields(const QString& word) {
    const std::optional<FontStyle> style = StyleOfWord(word);
    if (!style)
        return;
    for (int k = 1; k <= common::kFieldCount; ++k)
        preview::printVied().setFieldBold(k, style->bold);
    for (int k = 1; k <= common::kFieldCount; ++k)
        preview::printVied().setFieldItalic(k, style->italic);
}

void ApplySizeToFields(const QString& text) {
    const std::optional<double> points = ParseFontSize(text);
    if (!points)
        return;
    for (int k = 1; k <= common::kFieldCount; ++k)
        preview::printVied().setFieldFontSize(k, *points);
}

// Where the text format was found beside its file, where the file is there but could not
// be read, or where a stored size is neither empty nor a size (not applied), the user is
// told. What a failed close kept was told at that close.
void TellStoredFormatProblem(const StoredFormat& stored) {
    if (stored.held)
        return;
    const common::StoredRead& read = stored.read;
    QStringList told;
    if (!read.notice.isEmpty())
        told << read.notice;
    // A file kept beside it was taken where it could be read: only the file itself is
    // then refused.
    if (read.read.unreadable())
        told << read.read.error->message() +
                    QStringLiteral("\nШрифт, начертание и размер из него не взяты: шрифт по умолчанию.\n") +
                    common::NotOverwrittenNotice(common::kTextFormatFile);
    else if (const auto problem = StoredSizeProblem(stored.format, read.source))
        told << problem->message();
    if (!told.isEmpty())
        QMessageBox::warning(nullptr, QStringLiteral("Настройка теста"), told.join(QStringLiteral("\n\n")));
}

// Told at the close that could not write the file.
QString KeptFormatNotice() {
    return QStringLiteral(
        "Выбранные шрифт, начертание и размер остаются в силе: страница и предварительный просмотр сохраняют их, "
        "и кнопка «Обновление списка» их не заменит, пока файл не удастся записать при следующем закрытии этого "
        "окна. При закрытии программы они не сохранятся.");
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, common::kTextGrey);
    label->setPalette(palette);
    label->setFont(common::TimesBold(9.75));
    return label;
}

// Makes the list's item that reads as the box's text the current item, so the arrow keys
// go on from what the box shows; runs no handler.
void MakeShownItemCurrent(QComboBox& box) {
    const QString shown = box.currentText();
    const int row = box.findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
    const QSignalBlocker quiet(box);
    box.setCurrentIndex(row);
    if (box.currentText() != shown)
        box.setEditText(shown);  // not in the list: no current item, the text as it was
}

// The size box holds only a size: nothing typed reaches it (RefuseSizeTyping), and a
// paste, a drop or the context menu that would leave any other text there changes
// nothing. A line end that comes with a pasted size is dropped.
class SizeBoxValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override {
        common::FoldLineBreaks(input, pos);
        return IsSizeBoxText(input) ? Acceptable : Invalid;
    }
};

QComboBox* MakeBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    common::MakeEditableForPicksOnly(*box);
    return box;
}

}  // namespace

Format::Format() {
    setObjectName(QStringLiteral("Format"));
    setWindowTitle(QStringLiteral("Настройка теста"));
    // Fixed single border: system menu and close box, no minimise or maximise box.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    common::FillWithWindowBackground(*this);

    const common::DesignScale scale;
    const auto place = [&scale](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(scale.px(left), scale.px(top), scale.px(width), scale.px(height));
    };

    mLabel1 = MakeLabel(this, "Label1", QStringLiteral("Шрифт"));
    mCombo1 = MakeBox(this, "Combo1");
    mLabel2 = MakeLabel(this, "Label2", QStringLiteral("Начертание"));
    mCombo2 = MakeBox(this, "Combo2");
    mLabel3 = MakeLabel(this, "Label3", QStringLiteral("Размер"));
    mCombo3 = MakeBox(this, "Combo3");
    // What the file cannot hold is refused as it is typed or pasted, not found at the close.
    common::AcceptOnlyStorableText(*mCombo1->lineEdit());
    common::AcceptOnlyStorableText(*mCombo2->lineEdit());
    mCombo3->setValidator(new SizeBoxValidator(this));
    // Typing there only beeps (RefuseSizeTyping); a paste or a drop that is no size is told.
    QLineEdit* sizeEdit = mCombo3->lineEdit();
    connect(sizeEdit, &QLineEdit::inputRejected, this, [sizeEdit] {
        common::ShowRefusalTip(
            *sizeEdit, sizeEdit->rect(),
            QStringLiteral("Вставленный текст не принят: размер шрифта — целое число от 1 до 72.\nВыберите размер "
                           "из списка."));
    });
    // A caption wider on this screen's font than its design box is given its width
    // rather than cut: the gap before each box has room for it.
    const auto placeLabel = [&scale](QLabel* label, int left, int top, int width, int height) {
        label->setGeometry(scale.px(left), scale.px(top), std::max(scale.px(width), label->sizeHint().width()),
                           scale.px(height));
    };
    placeLabel(mLabel1, 120, 120, 615, 255);
    place(mCombo1, 840, 120, 4335, 315);
    placeLabel(mLabel2, 5280, 120, 1095, 255);
    place(mCombo2, 6360, 120, 2295, 315);
    placeLabel(mLabel3, 8760, 120, 735, 255);
    place(mCombo3, 9600, 120, 1215, 315);
    setTabOrder(mCombo1, mCombo2);
    setTabOrder(mCombo2, mCombo3);

    // The client area at its design place; on a screen too small for it the strip is
    // moved just enough to stay reachable.
    QRect client(scale.px(kDesignLeft), scale.px(kDesignTop), scale.px(kClientWidth), scale.px(kClientHeight));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        if (client.right() > room.right())
            client.moveRight(room.right());
        if (client.bottom() > room.bottom())
            client.moveBottom(room.bottom());
        client.moveLeft(std::max(client.left(), room.left()));
        client.moveTop(std::max(client.top(), room.top()));
    }
    setGeometry(client);
    setFixedSize(client.size());

    connect(mCombo1, &QComboBox::editTextChanged, this, &Format::EnsureFontName);
    connect(mCombo1, &QComboBox::activated, this, &Format::ApplyFontName);
    connect(mCombo2, &QComboBox::activated, this, &Format::ApplyFontStyle);
    connect(mCombo3, &QComboBox::activated, this, &Format::ApplyFontSize);
    // Keys reach the box first (its edit field is only its focus proxy) and the edit
    // field when sent to it directly: both are watched.
    mCombo3->installEventFilter(this);
    mCombo3->lineEdit()->installEventFilter(this);
}

void Format::refillList(QComboBox& box, const QStringList& items) {
    const QSignalBlocker quiet(box);
    box.clear();
    box.addItems(items);
    // Adding to an empty box would make its first item the text; the text stays empty.
    box.setCurrentIndex(-1);
    box.setEditText(QString());
}

void Format::load() { LoadTextFormat(); }

void Format::LoadTextFormat() {
    refillList(*mCombo1, InstalledFontList(QFontDatabase::families()));
    refillStyleAndSizeLists();
    mCombo1->setEditText(kDefaultFontName);
    TellStoredFormatProblem(putStoredFormat());
}

void Format::refillStyleAndSizeLists() {
    refillList(*mCombo2, FontStyleWordList());
    refillList(*mCombo3, FontSizeChoiceList());
}

StoredFormat Format::putStoredFormat() {
    const StoredFormat stored = ReadStoredFormat();
    mCombo1->setEditText(stored.format.fontName);
    mCombo2->setEditText(stored.format.styleWord);
    mCombo3->setEditText(stored.format.size);
    // Setting an empty name runs the box's change step, which puts the default one;
    // the name box never stays empty.
    if (mCombo1->currentText().isEmpty())
        mCombo1->setEditText(kDefaultFontName);
    for (QComboBox* box : {mCombo1, mCombo2, mCombo3})
        MakeShownItemCurrent(*box);
    return stored;
}

TextFormat Format::texts() const {
    return TextFormat{mCombo1->currentText(), mCombo2->currentText(), mCombo3->currentText()};
}

void Format::SaveTextFormat() {
    const TextFormat now = texts();
    const QStringList lines{now.fontName, now.styleWord, now.size};
    mText1 = lines.join(QStringLiteral("\r\n"));
    // The file is replaced whole or not at all; a failure is told, and the close goes on.
    const common::StoredWrite written = common::WriteStoredFile(common::kTextFormatFile, lines);
    if (written.error) {
        // What the page shows stays: the file, older now, must not put its values back.
        HoldTextFormat(now);
        QMessageBox::warning(nullptr, windowTitle(), written.error->message() + QLatin1Char('\n') + KeptFormatNotice());
        return;
    }
    ForgetHeldTextFormat();
    if (!written.notice.isEmpty())
        QMessageBox::warning(nullptr, windowTitle(), written.notice);
}

void Format::closeEvent(QCloseEvent* event) {
    SaveTextFormat();
    event->accept();
}

void Format::EnsureFontName() {
    // Only the exact empty text: a name of blanks stays as it is. Setting the text runs
    // this once more, which then finds it not empty.
    if (mCombo1->currentText().isEmpty())
        mCombo1->setEditText(kDefaultFontName);
}

void Format::ApplyFontName() { ApplyFontNameToFields(mCombo1->currentText()); }

void Format::ApplyFontStyle() { ApplyStyleWordToFields(mCombo2->currentText()); }

void Format::ApplyFontSize() { ApplySizeToFields(mCombo3->currentText()); }

bool Format::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == mCombo3 || watched == mCombo3->lineEdit()))
        return RefuseSizeTyping(event);
    return QWidget::eventFilter(watched, event);
}

bool Format::RefuseSizeTyping(QEvent* event) {
    const auto* press = static_cast<QKeyEvent*>(event);
    const int key = press->key();
    // Tab moves on to the next box as in any window.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return false;
    // A key that types a character, control characters included; Backspace, Delete,
    // Return and Escape count as such whatever text the platform gives them.
    const bool types = !press->text().isEmpty() || key == Qt::Key_Backspace || key == Qt::Key_Delete ||
                       key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
    if (!types)
        return false;
    if (Beep())
        Beep()();
    return true;
}

Format& format() { return common::OnDemandWindow<Format>::get(); }

bool FormatExists() { return common::OnDemandWindow<Format>::exists(); }

void OpenFormatWindow() { common::ShowAndRaise(format()); }

TextFormat ApplyStoredFormat() {
    // A window created here has told about the size in its own load.
    const bool existed = FormatExists();
    Format& window = format();
    window.refillStyleAndSizeLists();
    const StoredFormat stored = window.putStoredFormat();
    if (existed)
        TellStoredFormatProblem(stored);
    const TextFormat applied = window.texts();
    ApplyStyleWordToFields(applied.styleWord);
    ApplyFontNameToFields(applied.fontName);
    ApplySizeToFields(applied.size);
    return applied;
}

void SetBeep(std::function<void()> beep) { Beep() = std::move(beep); }

}  // namespace text_format
