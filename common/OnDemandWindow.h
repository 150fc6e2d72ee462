#pragma once

// A window that exists at most once, is created hidden the first time any code touches
// it, runs its load before the touching code goes on, and is destroyed when the user
// closes it; the next touch creates it again from its design and its files.
// W needs a default constructor and a `void load()`.

#include <QPointer>
#include <QWidget>

namespace common {

template <class W>
class OnDemandWindow {
public:
    W& get() {
        if (!mWindow) {
            W* window = new W;
            window->setAttribute(Qt::WA_DeleteOnClose);
            mWindow = window;
            window->load();
        }
        return *mWindow;
    }
    bool exists() const { return !mWindow.isNull(); }
    W* ifExists() const { return mWindow.data(); }

private:
    QPointer<W> mWindow;
};

// Shows a window modeless and without an owner; a window already shown comes to the front.
inline void ShowAndRaise(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace common
