#include "common/RefusalTip.h"

#include "common/Kz1048Validator.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QToolTip>

namespace common {

namespace {

constexpr int kButtonPollMs = 50;

void ShowWhenNoButtonIsHeld(QWidget& control, const QRect& where, const QString& why, int delayMs) {
    QTimer::singleShot(delayMs, &control, [&control, where, why] {
        if (QApplication::mouseButtons() != Qt::NoButton) {
            ShowWhenNoButtonIsHeld(control, where, why, kButtonPollMs);
            return;
        }
        // A message box up over the control's window speaks for itself: the tip would stand
        // over it, about a value that the program put there.
        const QWidget* modal = QApplication::activeModalWidget();
        if (control.isVisible() && (!modal || modal == control.window()))
            QToolTip::showText(control.mapToGlobal(QPoint(where.left(), where.center().y())), why, &control);
    });
}

// The character as the tip shows it, and its code point: a combining mark alone stands
// on a dotted circle, as character tables show it.
QString UnstorableCharacterNotice(const QString& character) {
    const char32_t codePoint = character.toUcs4().value(0);
    const QChar::Category category = QChar::category(codePoint);
    const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
                      category == QChar::Mark_Enclosing;
    return QStringLiteral(
               "Знак \"%1\" (U+%2) нельзя сохранить в файлах программы (кодировка KZ-1048),\nпоэтому поле "
               "оставлено как было. Замените этот знак другим или напишите его словом.")
        .arg(mark ? QChar(0x25CC) + character : character,
             QString::number(codePoint, 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

}  // namespace

void ShowRefusalTip(QWidget& control, const QRect& where, const QString& why) {
    ShowWhenNoButtonIsHeld(control, where, why, 0);
}

void AcceptOnlyStorableText(QLineEdit& box) {
    auto* validator = new Kz1048Validator(&box);
    box.setValidator(validator);
    QObject::connect(&box, &QLineEdit::inputRejected, validator, [&box, validator] {
        // Also emitted for a text beyond the box's length limit, which the validator took.
        if (!validator->refusedCharacter().isEmpty())
            ShowRefusalTip(box, box.rect(), UnstorableCharacterNotice(validator->refusedCharacter()));
    });
}

}  // namespace common
