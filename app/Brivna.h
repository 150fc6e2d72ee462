#pragma once

// The main window: the grade table, the pupil list, the language boxes and the buttons
// that open the other windows. Its load restores the stored layout; its close writes it
// back and ends the program.

#include "app/LayoutFile.h"
#include "common/StoredText.h"

#include <QAbstractNativeEventFilter>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace common {
class HoverPictureSwap;
class PictureButton;
}  // namespace common

namespace students {
class SpreadsheetView;
class StudentPanel;
}  // namespace students

namespace app {

class Brivna : public QWidget {
    Q_OBJECT
public:
    Brivna();

    // LoadStoredLayout, steps 2 to 7 (the single-instance test runs in main before it).
    // Start-up goes on whatever the stored files hold: a line the layout file does not
    // give takes its field's design place, or the settings file's value for lines 75 to
    // 90. Returns why the layout file itself was not read whole, also where the file kept
    // beside it was read instead; nullopt when it was.
    std::optional<common::IoError> LoadStoredLayout();
    // What start-up has to tell the user once the window is shown (layout lines that were
    // missing and what stands in their place, stored files that could not be read, stored
    // positions that could not be used as they stand); empty when there is nothing.
    const QString& startUpNotice() const { return mStartUpNotice; }
    // SaveStoredLayout without ending the program: gathers the 94 values, then replaces
    // the file whole. A layout file that could not be read at start-up is left as it is,
    // and the values go to the file beside it (the shut-down notice says so), from which
    // the next start takes them while the layout file still cannot be read
    // (common/StoredFiles.h).
    std::optional<common::IoError> SaveStoredLayout();
    // What the last save has to tell the user besides a failed write (a settings file that
    // could not be read, the layout written beside its file); empty when there is nothing.
    const QString& shutDownNotice() const { return mShutDownNotice; }
    // SaveStoredLayout where nobody may be there to answer a message (the desktop session
    // ends): what went wrong goes to the standard error output, which the session keeps.
    // True when the file was written.
    bool SaveStoredLayoutUnattended();
    // The end of the desktop session without a close of this window: the close's save,
    // unattended, run once even where it meets the user's close (a later call, or a close,
    // saves nothing again). The status the program ends with: 0 saved, 1 not.
    int EndSession();

    QCheckBox& check1() const { return *mCheck1; }
    QCheckBox& check2() const { return *mCheck2; }
    QComboBox& combo1() const { return *mCombo1; }
    students::SpreadsheetView& spreadsheet1() const { return *mSpreadsheet1; }
    students::StudentPanel& students() const { return *mStudents; }
    // Image1, Image23, Image7, Image17, Image8 by their index in the button table.
    common::PictureButton& pictureButton(int index) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitSpreadsheetToWindow();
    void placeInTwips(QWidget& control, int left, int top, int width, int height) const;

    QCheckBox* mCheck1 = nullptr;
    QCheckBox* mCheck2 = nullptr;
    QLabel* mLabel1 = nullptr;
    QComboBox* mCombo1 = nullptr;
    QLineEdit* mText4 = nullptr;
    students::SpreadsheetView* mSpreadsheet1 = nullptr;
    students::StudentPanel* mStudents = nullptr;
    common::HoverPictureSwap* mButtons = nullptr;
    std::unique_ptr<QAbstractNativeEventFilter> mFrameWatch;
    bool mCentred = false;
    QString mStartUpNotice;
    QString mShutDownNotice;
    std::optional<int> mEndStatus;  // set once the closing save has run
};

// Places the 38 fields of the preview page from the position store: top from the Y
// slot, then left from the X slot, each within its slider's range; a slot that is not a
// number leaves that coordinate.
void PlacePreviewFields();

}  // namespace app
