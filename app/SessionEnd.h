#pragma once

// The end of the desktop session while the program runs, saved like a close of the main
// window: a session manager, logind or a shut-down sends SIGTERM, a closed terminal
// SIGHUP, Ctrl+C SIGINT; an X session manager first asks every program to save, then
// tells it to end; and the X server may go away under the program. Alive from the main window's first showing to
// the end of the event loop.

#include <QObject>

class QSocketNotifier;

namespace app {

class Brivna;

class SessionEnd : public QObject {
public:
    explicit SessionEnd(Brivna& window);
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSignal();

    Brivna& mWindow;
    QSocketNotifier* mNotifier = nullptr;
};

}  // namespace app
