#pragma once

// Stored text is single-byte KZ-1048: a character the code page cannot hold would be
// lost at the next save, so a box refuses it, typed or pasted, and keeps its text.
// Before that check, what arrives from a document or a table is mended where a mend
// changes no letter (MendArrivingText): the boxes hold one line each, and word
// processors bring decomposed letters, their own hyphens and invisible marks.

#include <QString>
#include <QValidator>

namespace common {

// Line breaks and tabs in a box's text after an insertion that ends at `cursor`: line
// ends that end the inserted text, just before the cursor, are dropped; so is every
// break or tab at the start or the end of the whole text, where it would leave a blank;
// every other line break (CR LF, LF, CR, U+2028, U+2029) or tab becomes one blank. The
// cursor stays after the inserted text.
void FoldLineBreaks(QString& text, int& cursor);

// Everything a box does to its text once text has arrived by typing, a paste or a drop,
// before the code page is asked: FoldLineBreaks; the Unicode hyphens (U+2010, U+2011)
// become '-', the figure dash and the minus sign (U+2012, U+2212) the en dash that
// KZ-1048 holds (byte 96); invisible formatting characters (zero-width space, joiners,
// byte-order mark, direction marks) go; and the text is put in its composed form (NFC),
// so that И with a combining breve is the one letter Й. The cursor stays after the
// inserted text.
void MendArrivingText(QString& text, int& cursor);

// The box takes only text KZ-1048 holds once mended; one validator for each box, since
// it keeps what it refused last for the box to tell.
class Kz1048Validator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    // The first character of the text refused last that KZ-1048 lacks (one code point);
    // empty when the last text was taken.
    const QString& refusedCharacter() const { return mRefused; }

private:
    mutable QString mRefused;
};

}  // namespace common
