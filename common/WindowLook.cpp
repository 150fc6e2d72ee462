/*
 * Gives the program's windows their common bold serif face, their light blue background and their
 * place in the middle of the screen; each function acts at once on the widget it is given.
 */
#include "common/WindowLook.h"

#include <QScreen>
#include <QWidget>

namespace common {

QFont TimesBold(double points) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

void FillWithWindowBackground(QWidget& window) {
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, kWindowBackground);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
}

void CentreOnScreen(QWidget& window, Centring what) {
    const QScreen* screen = window.screen();
    // A window with no screen keeps its place.
    if (!screen)
        return;
    const QPoint centre = screen->availableGeometry().center();
    if (what == Centring::ClientArea) {
        // The client rectangle is centred and set as geometry; the frame branch instead moves the
        // frame's top left.
        QRect client(QPoint(), window.size());
        client.moveCenter(centre);
        window.setGeometry(client);
    } else {
        QRect frame = window.frameGeometry();
        frame.moveCenter(centre);
        window.move(frame.topLeft());
    }
}

}  // namespace common
