#pragma once

// The end of the desktop session while the program runs, saved like a close of the main
// window: a session manager, logind or a shut-down sends SIGTERM, a closed terminal
// SIGHUP, Ctrl+C SIGINT; an X session manager first asks every program to save, then
// tells it to end; and the X server may go away under the program. Made before anything
// else of start-up and alive to the end of the event loop, so that an end while start-up
// shows a message (a file put back, what the stored files lacked) ends the program too.
// Until start-up has loaded the stored layout into the windows such an end saves nothing:
// nothing of this run is there to keep, and a save would put the fields' design places
// over the user's file.

#include <QObject>

#include <optional>

class QSocketNotifier;

namespace app {

class Brivna;

class SessionEnd : public QObject {
public:
    SessionEnd();
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // From the moment start-up has loaded the stored layout into the window: an end saves
    // it as the window's close does, once. The window outlives this object.
    void saveFrom(Brivna& window);
    // The status the program ends with, once the end has come; nullopt before.
    std::optional<int> endStatus() const { return mEndStatus; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSignal();
    void end();

    Brivna* mWindow = nullptr;
    QSocketNotifier* mNotifier = nullptr;
    std::optional<int> mEndStatus;
};

}  // namespace app
