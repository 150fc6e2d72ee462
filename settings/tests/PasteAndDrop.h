#pragma once

// A text put into a line edit as a user puts it there without typing: from the clipboard
// with Shift+Insert or the box's own context menu, or dragged from another program and
// dropped at the cursor; and the tool tip by which a control tells what it refused. For
// the boxes of more than one window's tests.

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolTip>

#include <array>
#include <memory>

namespace testpaste {

// The ways a text reaches a box other than typing.
enum class Delivery { ShiftInsert, ContextMenu, Drop };
inline constexpr std::array<Delivery, 3> kDeliveries{Delivery::ShiftInsert, Delivery::ContextMenu, Delivery::Drop};

inline QString NameOf(Delivery how) {
    switch (how) {
        case Delivery::ShiftInsert:
            return QStringLiteral("Shift+Insert");
        case Delivery::ContextMenu:
            return QStringLiteral("the context menu");
        case Delivery::Drop:
            return QStringLiteral("a drop");
    }
    return {};
}

// Puts `text` into the box at its cursor.
inline void Deliver(QLineEdit& edit, const QString& text, Delivery how) {
    switch (how) {
        case Delivery::ShiftInsert:
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);
            break;
        case Delivery::ContextMenu: {
            QGuiApplication::clipboard()->setText(text);
            const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
            QAction* paste = nullptr;
            for (QAction* action : menu->actions())
                if (action->text().startsWith(QStringLiteral("&Paste")))
                    paste = action;
            QVERIFY(paste && paste->isEnabled());
            paste->trigger();
            break;
        }
        case Delivery::Drop: {
            // Dropped where the cursor stands: the first point of the box that gives its place.
            const int y = edit.height() / 2;
            int x = 0;
            while (x < edit.width() && edit.cursorPositionAt(QPoint(x, y)) != edit.cursorPosition())
                ++x;
            QVERIFY(x < edit.width());
            QMimeData mime;
            mime.setText(text);
            // As a drag does: it enters the box, moves there and is let go.
            QDragEnterEvent enter(QPoint(x, y), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&edit, &enter);
            QVERIFY(enter.isAccepted());
            QDragMoveEvent move(QPoint(x, y), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&edit, &move);
            QDropEvent drop(QPointF(x, y), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&edit, &drop);
            QVERIFY(drop.isAccepted());
            break;
        }
    }
}

// What the tip of a box says that refused a character the stored files cannot hold,
// shown as `shown` (its code point given in `code`).
inline QString UnstorableNotice(const QString& shown, const char* code) {
    return QStringLiteral(
               "Знак \"%1\" (U+%2) нельзя сохранить в файлах программы (кодировка KZ-1048),\nпоэтому "
               "поле оставлено как было. Замените этот знак другим или напишите его словом.")
        .arg(shown, QLatin1String(code));
}

// The tool tip on the screen (Qt shows one at a time), or null.
inline QLabel* ShownTip() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("qtooltip_label") && window->isVisible())
            return qobject_cast<QLabel*>(window);
    return nullptr;
}

// Whether the tip shows at the control: just below the middle of `area` (the control's
// own coordinates, all of it by default), over the same columns of the screen or, where
// the screen ends on the right, ending where they begin.
inline bool TipIsAt(const QWidget& control, QRect area = {}) {
    const QLabel* tip = ShownTip();
    if (!tip)
        return false;
    if (area.isNull())
        area = control.rect();
    const QRect at(control.mapToGlobal(area.topLeft()), area.size());
    const QRect shown = tip->geometry();
    const int below = shown.top() - at.center().y();
    return below >= 0 && below <= at.height() + 24 && shown.left() <= at.right() && shown.right() >= at.left() - 8;
}

// Counts the tool tips that come up while it lives, also one that goes at once.
class TipWatch : public QObject {
public:
    TipWatch() { QCoreApplication::instance()->installEventFilter(this); }
    int shown() const { return mShown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("qtooltip_label"))
            ++mShown;
        return false;
    }

private:
    int mShown = 0;
};

// Takes the tip down and waits until it has gone, so that the next one is a new one.
inline void HideTip() {
    QToolTip::hideText();
    QTRY_VERIFY(!ShownTip());
}

}  // namespace testpaste
