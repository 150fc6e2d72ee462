/*
 * Runs a piece of work on a thread of its own while the window thread spins a local event loop, so
 * windows keep painting under a busy cursor while an application-wide filter swallows input. The
 * thread sets a shared atomic flag when the work ends, and a timer checks it every kPollEvery; a
 * single-shot timer ends the loop at the limit instead. A finished thread is joined, and an
 * unfinished one is detached and left running.
 */
#include "preview/BusyWait.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <thread>

namespace preview {

namespace {

// Drops the user's input to every window of the program while it is installed.
class InputBlocker : public QObject {
public:
    // Installed on the application object, the filter sees events for every object before
    // delivery; the destructor removes it, so blocking lasts exactly as long as the blocker.
    InputBlocker() { qApp->installEventFilter(this); }
    ~InputBlocker() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
                return true;
            // Ignoring the event as well as filtering it refuses the close request instead of
            // leaving it accepted.
            case QEvent::Close:  // the window manager's close box: the window stays
                event->ignore();
                return true;
            default:
                return false;
        }
    }
};

// How often the window thread looks whether the work has ended.
constexpr std::chrono::milliseconds kPollEvery{20};

}  // namespace

BusyCursor::BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

BusyCursor::~BusyCursor() { QApplication::restoreOverrideCursor(); }

bool WaitWhileBusy(std::function<void()> work, std::chrono::milliseconds limit) {
    // Both guards are destroyed after the join or detach below, in reverse order, so input stays
    // blocked until the thread is dealt with.
    const BusyCursor cursor;
    const InputBlocker blocker;
    // Shared with the thread, which may outlive this call.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The thread holds its own copy of the flag pointer and owns the moved work, so a detached
    // thread keeps both alive after this call returns.
    std::thread worker([done, work = std::move(work)] {
        work();
        done->store(true, std::memory_order_release);
    });

    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done->load(std::memory_order_acquire))
            loop.quit();
    });
    poll.start(kPollEvery);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(limit);
    loop.exec();

    // The flag is read again because the deadline may have ended the loop after the work finished.
    // For example, with a 100 ms limit and 50 ms of work, the poll at 60 ms quits and the join
    // returns at once.
    if (done->load(std::memory_order_acquire)) {
        worker.join();
        return true;
    }
    // The thread must be detached, because destroying a joinable std::thread calls std::terminate.
    worker.detach();
    return false;
}

}  // namespace preview
