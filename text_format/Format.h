#pragma once

// The text format window: a narrow strip with the font name, style and size boxes.
// Its three boxes are the one copy in memory of the page's text format; a pick in a box
// applies that one property at once to all 38 fields of the preview window.

#include "text_format/TextFormat.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;

namespace text_format {

class Format : public QWidget {
    Q_OBJECT
public:
    // Client area in twips, and where its top left corner stands on the screen.
    static constexpr int kClientWidth = 10905;
    static constexpr int kClientHeight = 615;
    static constexpr int kDesignLeft = 17325;
    static constexpr int kDesignTop = 3420;

    Format();

    // LoadTextFormat: the three lists, then the stored text format into the boxes;
    // nothing is applied to the fields.
    void load();
    void LoadTextFormat();
    // The style and size boxes emptied and given their lists again; runs no handler.
    void refillStyleAndSizeLists();
    // The stored text format (ReadStoredFormat) into the three boxes, each box's item that
    // reads as its text made current; returns what was read.
    StoredFormat putStoredFormat();
    // SaveTextFormat: the three texts written whole to the file; runs on the user's close.
    // Where the file cannot take them, they are held: the page keeps them, and every later
    // read of the stored format gives them, until a later close writes the file.
    void SaveTextFormat();

    // The Change of Combo1: an empty font name becomes the default one.
    void EnsureFontName();
    // The Clicks: each applies its box's text to all 38 fields.
    void ApplyFontName();
    void ApplyFontStyle();
    void ApplyFontSize();

    QComboBox& fontNameBox() const { return *mCombo1; }   // Combo1
    QComboBox& fontStyleBox() const { return *mCombo2; }  // Combo2
    QComboBox& fontSizeBox() const { return *mCombo3; }   // Combo3
    TextFormat texts() const;
    // What the last save put together for the file (Text1), its lines joined by CR LF.
    const QString& stagingText() const { return mText1; }

    // Empties a box, its list and its text, and appends the items; runs no handler.
    static void refillList(QComboBox& box, const QStringList& items);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // RefuseSizeTyping: a key that types a character into the size box beeps and is
    // dropped.
    bool RefuseSizeTyping(QEvent* event);

    QLabel* mLabel1 = nullptr;
    QLabel* mLabel2 = nullptr;
    QLabel* mLabel3 = nullptr;
    QComboBox* mCombo1 = nullptr;
    QComboBox* mCombo2 = nullptr;
    QComboBox* mCombo3 = nullptr;
    QString mText1;  // the file's whole text, staged just before its write
};

// The one text format window: created hidden with its load on first touch, destroyed
// when the user closes it.
Format& format();
bool FormatExists();

// The preview window's format button: shows the text format window modeless and
// without owner, creating it first when it is not there; it applies nothing.
void OpenFormatWindow();

// The stored text format put into the boxes (the style and size lists refilled first)
// and applied to all 38 preview fields, the preview window created hidden when it is
// not there; shows no window and writes no file. Returns the three texts it applied:
// after a close that could not write the file, what that close held.
TextFormat ApplyStoredFormat();

// The refusal's beep; tests put a counter in its place.
void SetBeep(std::function<void()> beep);

}  // namespace text_format
