#pragma once

// A text put into a line edit as a user puts it there without typing: from the clipboard
// with Shift+Insert or the box's own context menu, or dragged from another program and
// dropped at the cursor. For the boxes of more than one window's tests.

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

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

}  // namespace testpaste
