#pragma once

// A window that exists at most once, is created hidden the first time any code touches
// it, runs its load (when it has one) before the touching code goes on, and is destroyed
// when the user closes it; the next touch creates it again from its design and its files.
// W needs a default constructor; a `void load()` of its own runs at each creation.
// There is one such window for each class W: OnDemandWindow<W>::get() reaches it.

#include <QPointer>
#include <QWidget>

namespace common {

template <class W>
class OnDemandWindow {
public:
    static W& get() {
        if (!exists()) {
            W* window = new W;
            window->setAttribute(Qt::WA_DeleteOnClose);
            mWindow = window;
            if constexpr (requires { window->load(); })
                window->load();
        }
        return *mWindow;
    }

    // A closed window is gone at once, though its deletion comes later: Qt takes
    // WA_DeleteOnClose away from a window whose close went through, so a touch between
    // the close and the deletion makes a new window.
    static bool exists() { return mWindow && mWindow->testAttribute(Qt::WA_DeleteOnClose); }

private:
    static inline QPointer<W> mWindow;
};

// Shows a window modeless and without an owner; a window already shown comes to the front.
inline void ShowAndRaise(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace common
