/*
 * Deletes each top-level window with no parent outright, so no close handler runs.
 */
#include "app/ProgramEnd.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace app {

void DestroyAllWindows() {
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (!window->parentWidget())
            windows.append(window);
    // A window destroyed by an earlier delete leaves its QPointer null, and deleting null does
    // nothing.
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
}

}  // namespace app
