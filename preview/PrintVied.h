#pragma once

#include "preview/PagePainter.h"

#include "common/PreviewField.h"
#include "common/ScreenTwips.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <functional>

class QFrame;
class QLineEdit;
class QScrollBar;

namespace common {
class HoverPictureSwap;
}

namespace preview {

class FieldArea;

// The preview window: the certificate page with its 38 fields at their stored
// positions, two picture buttons (print, text format), the two position sliders and
// their read-outs. Reached only through printVied(); closing it destroys it.
class PrintVied : public QWidget {
    Q_OBJECT
public:
    // Client area in twips: the page's coordinate space.
    static constexpr int kClientWidth = 11895;
    static constexpr int kClientHeight = 8550;
    static constexpr int kMaxX = 10800;
    static constexpr int kMaxY = 8100;

    PrintVied();
    ~PrintVied() override;

    void setFieldTop(int k, double twips);
    void setFieldLeft(int k, double twips);
    double fieldTop(int k) const;
    double fieldLeft(int k) const;
    void setCaption(int k, const QString& text);
    QString caption(int k) const;
    void setFieldVisible(int k, bool shown);
    bool isFieldVisible(int k) const;
    void setFieldBold(int k, bool bold);
    void setFieldItalic(int k, bool italic);
    void setFieldFontName(int k, const QString& name);
    void setFieldFontSize(int k, double points);
    const common::PreviewField& field(int k) const;
    const PageFields& fields() const { return mFields; }

    // Runs at each creation, before the first touch goes on.
    void load() { LoadFieldPositions(); }

    // The window's steps, each run by the event named beside it.
    void LoadFieldPositions();       // creation
    void SelectPreviewField(int k);  // click on Label k
    void TrackSliderX();             // HScroll1 moved
    void TrackSliderY();             // VScroll1 moved
    void PrintLayout();              // click on Image1

    bool centredOnce() const { return mCentred; }
    void markCentred() { mCentred = true; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    common::PreviewField& fieldRef(int k);
    void placeFieldArea(int k);
    void setBackground(const QColor& colour);
    void setCaptionColours(int selected);
    void setWorkingControlsVisible(bool shown);
    // What moving one slider touches: the selected field's slot on that axis, the
    // slider's range in twips, the field's coordinate and the readout of the slot.
    struct SliderAxis {
        QScrollBar* slider;
        int common::FieldSpec::*slot;
        int maxTwips;
        void (PrintVied::*place)(int k, double twips);
        QLineEdit* readout;
    };
    void trackSlider(const SliderAxis& axis);

    const common::DesignScale mScale;
    QColor mBackground;
    bool mCentred = false;
    PageFields mFields;
    std::array<FieldArea*, common::kFieldCount> mAreas{};
    common::HoverPictureSwap* mButtons = nullptr;  // Image1 (print) and Image2 (format)
    QWidget* mImage1 = nullptr;
    QWidget* mImage2 = nullptr;
    QFrame* mFrame1 = nullptr;  // the hidden store of the buttons' pictures
    QScrollBar* mHScroll1 = nullptr;
    QScrollBar* mVScroll1 = nullptr;
    QLineEdit* mText1 = nullptr;
    QLineEdit* mText2 = nullptr;
    QLineEdit* mText3 = nullptr;
};

// The one preview window. When it does not exist it is created hidden from its
// design and its fields are placed from the position store before this returns.
PrintVied& printVied();
bool PrintViedExists();

// Shows the preview modeless and without owner, centred the first time after each
// creation, and brings it to the front.
void ShowPreview();

// What the format button does; the application supplies it (it opens the text format
// window). Without one the button does nothing.
void SetOpenFormatWindow(std::function<void()> action);

// The clickable box of one field. It draws nothing: the window paints the page.
class FieldArea : public QWidget {
    Q_OBJECT
public:
    explicit FieldArea(QWidget* parent);
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace preview
