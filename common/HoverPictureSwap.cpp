#include "common/HoverPictureSwap.h"

#include "common/ScreenTwips.h"

#include <QMouseEvent>
#include <QWidget>

namespace common {

PictureButton::PictureButton(QWidget* parent, DoubleClick doubleClick) : QLabel(parent), mDoubleClick(doubleClick) {
    setFrameShape(QFrame::NoFrame);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::NoFocus);
    // Moves must arrive while no mouse button is held, or the hover picture never shows.
    setMouseTracking(true);
}

void PictureButton::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    emit pointerMoved();
}

void PictureButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton)
        mClickArmed = true;
    emit pressed();
}

void PictureButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // Still a press for the picture; the click of the first press may have been all.
    event->accept();
    mClickArmed = mDoubleClick == DoubleClick::TwoClicks && event->button() == Qt::LeftButton;
    emit pressed();
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const bool armed = mClickArmed;
    mClickArmed = false;
    if (armed && rect().contains(event->position().toPoint()))
        emit clicked();
}

ButtonPictureStore ButtonPictureStore::fromTable(std::span<const PictureButtonSpec> buttons) {
    ButtonPictureStore store;
    store.normal.reserve(buttons.size());
    store.hover.reserve(buttons.size());
    for (const PictureButtonSpec& spec : buttons) {
        store.normal.push_back(Picture(spec.normal));
        store.hover.push_back(Picture(spec.hover));
    }
    return store;
}

HoverPictureSwap::HoverPictureSwap(QWidget* window, std::span<const PictureButtonSpec> buttons,
                                   ResetSet backgroundResetSet)
    : QObject(window),
      mWindow(window),
      mSpecs(buttons),
      mBackgroundResetSet(backgroundResetSet),
      mStore(ButtonPictureStore::fromTable(buttons)) {
    mButtons.reserve(buttons.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const PictureButtonSpec& spec = buttons[i];
        auto* button = new PictureButton(window, spec.doubleClick);
        button->setObjectName(QString::fromLatin1(spec.name));
        button->setGeometry(
            ScreenRect(window, spec.leftTwips, spec.topTwips, kPictureButtonTwips, kPictureButtonTwips));
        if (spec.toolTip[0] != '\0')
            button->setToolTip(QString::fromUtf8(spec.toolTip));
        button->setPixmap(mStore.normal[i]);
        const int index = static_cast<int>(i);
        connect(button, &PictureButton::pointerMoved, this, [this, index] { ShowHoverPicture(index); });
        connect(button, &PictureButton::pressed, this, [this, index] { ShowNormalPicture(index); });
        mButtons.push_back(button);
    }
    if (mBackgroundResetSet.count > 0) {
        window->setMouseTracking(true);
        window->installEventFilter(this);
    }
}

void HoverPictureSwap::addBackgroundControl(QWidget* control) {
    // A disabled widget passes moves on to its window only when it tracks the mouse;
    // without tracking Qt drops button-less moves at the widget itself.
    control->setMouseTracking(true);
    control->installEventFilter(this);
    mBackgroundControls.emplace_back(control);
}

PictureButton* HoverPictureSwap::button(int index) const { return mButtons.at(static_cast<std::size_t>(index)); }

void HoverPictureSwap::ShowHoverPicture(int index) {
    const auto i = static_cast<std::size_t>(index);
    resetToNormal(mSpecs[i].resetSet);
    mButtons[i]->setPixmap(mStore.hover[i]);
}

void HoverPictureSwap::ShowNormalPicture(int index) {
    const auto i = static_cast<std::size_t>(index);
    mButtons[i]->setPixmap(mStore.normal[i]);
}

void HoverPictureSwap::ResetButtonPictures() { resetToNormal(mBackgroundResetSet); }

void HoverPictureSwap::resetToNormal(const ResetSet& set) {
    for (int k = 0; k < set.count; ++k) {
        const auto b = static_cast<std::size_t>(set.buttons[static_cast<std::size_t>(k)]);
        mButtons[b]->setPixmap(mStore.normal[b]);
    }
}

bool HoverPictureSwap::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseMove)
        return false;
    if (watched == mWindow) {
        // Moves that a child passed up (or that reach the window over a child) are not
        // moves over the background; a background control reports its own through the
        // branch below.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (mWindow->childAt(at) == nullptr)
            ResetButtonPictures();
        return false;
    }
    for (const QPointer<QWidget>& control : mBackgroundControls)
        if (control == watched) {
            ResetButtonPictures();
            break;
        }
    return false;
}

}  // namespace common
