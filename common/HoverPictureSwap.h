#pragma once

// The picture buttons of every window and the one rule that swaps their pictures:
// a pointer move over a button first puts its reset set back to normal, in order, and then
// shows the button's hover picture; pressing a mouse button on it shows its normal picture;
// a pointer move over the window's background (or a control counted as background) puts
// the background's reset set back to normal. Nothing else changes a picture: there is no
// reset when the pointer leaves a button.
//
// A window declares its buttons as one constexpr table of PictureButtonSpec and hands it to
// HoverPictureSwap, which builds the buttons and wires the rule.

#include "common/Pictures.h"

#include <QLabel>
#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <array>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <vector>

namespace common {

inline constexpr int kMaxResetSet = 6;

// Buttons put back to their normal picture, by their index in the window's button table,
// in this order.
struct ResetSet {
    int count = 0;
    std::array<int, kMaxResetSet> buttons{};

    constexpr ResetSet() = default;
    constexpr ResetSet(std::initializer_list<int> order) : count(static_cast<int>(order.size())) {
        if (order.size() > kMaxResetSet)
            throw std::length_error("reset set too long");
        int i = 0;
        for (int button : order)
            buttons[static_cast<std::size_t>(i++)] = button;
    }
    constexpr bool contains(int button) const {
        for (int i = 0; i < count; ++i)
            if (buttons[static_cast<std::size_t>(i)] == button)
                return true;
        return false;
    }
};

// Every picture button is 525 x 525 twips and holds a 35 x 35 pixel picture.
inline constexpr int kPictureButtonTwips = 525;

// What the second press of a double click on a button gives. One click: the click came with
// the first press (one page printed, one open-file dialog). Two clicks, for a button whose
// click shows a window and does nothing more when it is shown again: the window manager
// raises the window clicked in at each press, so the second press puts the button's own
// window back over the one the first click showed, and the second click brings that one
// to the front again.
enum class DoubleClick { OneClick, TwoClicks };

struct PictureButtonSpec {
    const char* name;  // objectName, e.g. "Image1"
    int leftTwips;     // in the window's client area
    int topTwips;
    const char* toolTip;  // UTF-8; empty for none
    PictureId normal;
    const char* normalStore;  // the store image that holds it, e.g. "Image3"
    PictureId hover;
    const char* hoverStore;
    ResetSet resetSet;  // never holds the button itself
    DoubleClick doubleClick = DoubleClick::OneClick;
};

// Every index in range, no button in its own reset set, no set naming a button twice.
constexpr bool IsValidButtonTable(std::span<const PictureButtonSpec> buttons, const ResetSet& background) {
    const int n = static_cast<int>(buttons.size());
    auto valid = [n](const ResetSet& set, int self) {
        for (int i = 0; i < set.count; ++i) {
            const int b = set.buttons[static_cast<std::size_t>(i)];
            if (b < 0 || b >= n || b == self)
                return false;
            for (int j = 0; j < i; ++j)
                if (set.buttons[static_cast<std::size_t>(j)] == b)
                    return false;
        }
        return true;
    };
    for (int i = 0; i < n; ++i)
        if (!valid(buttons[static_cast<std::size_t>(i)].resetSet, i))
            return false;
    return valid(background, -1);
}

// An image control: shows one picture, no frame, no focus. It reports pointer moves
// (without a mouse button held too), presses of any mouse button, and a click: the left
// button pressed and released over it. The second press of a double click clicks again
// only where `doubleClick` says so.
class PictureButton : public QLabel {
    Q_OBJECT
public:
    explicit PictureButton(QWidget* parent = nullptr, DoubleClick doubleClick = DoubleClick::OneClick);

signals:
    void pointerMoved();
    void pressed();
    void clicked();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const DoubleClick mDoubleClick;
    bool mClickArmed = false;
};

// A window's ButtonPictureStore: each button's normal and hover picture, in the order of
// the window's table. Never shown and never changed; the buttons show these very pixmaps.
struct ButtonPictureStore {
    std::vector<QPixmap> normal;
    std::vector<QPixmap> hover;

    static ButtonPictureStore fromTable(std::span<const PictureButtonSpec> buttons);
};

class HoverPictureSwap : public QObject {
    Q_OBJECT
public:
    // Builds the table's buttons as children of `window` (their places are in its client
    // area), each showing its normal picture, and watches pointer moves over `window`'s own
    // surface for the background's reset set. The object lives as long as `window`.
    // `buttons` must outlive it (the tables are constexpr globals).
    HoverPictureSwap(QWidget* window, std::span<const PictureButtonSpec> buttons, ResetSet backgroundResetSet);

    // Pointer moves over `control` count as moves over the background. Meant for a
    // disabled control, which would otherwise swallow them.
    void addBackgroundControl(QWidget* control);

    PictureButton* button(int index) const;
    int count() const { return static_cast<int>(mButtons.size()); }
    const ButtonPictureStore& store() const { return mStore; }

    // The three steps of the rule, also callable directly.
    void ShowHoverPicture(int index);
    void ShowNormalPicture(int index);
    void ResetButtonPictures();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resetToNormal(const ResetSet& set);

    QWidget* mWindow;
    std::span<const PictureButtonSpec> mSpecs;
    ResetSet mBackgroundResetSet;
    ButtonPictureStore mStore;
    std::vector<PictureButton*> mButtons;  // children of mWindow
    std::vector<QPointer<QWidget>> mBackgroundControls;
};

}  // namespace common
