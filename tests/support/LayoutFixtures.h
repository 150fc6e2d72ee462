#pragma once

// Layout and settings values written out by hand for the tests of start-up and shut-down:
// what the program must put where a stored file gives nothing.

#include <QString>
#include <QStringList>

namespace testsupport {

// The fields' design places, written out from their design boxes: lines 1 to 74 and 91
// to 94 of a layout file (the spare lines 71 and 72 empty).
inline QStringList DesignPositionLines() {
    return {"480",  "1440", "960",  "360",  "1320", "360",  "1680", "360",  "2040", "360",  "2520", "2160", "2880",
            "2160", "3240", "2160", "3600", "2160", "3960", "2160", "4320", "2160", "4680", "2160", "5040", "2160",
            "5400", "2160", "5760", "2160", "6120", "2160", "6480", "2160", "6840", "2160", "7200", "2130", "840",
            "8040", "1200", "8040", "1560", "8040", "1920", "8040", "2280", "8040", "2640", "8040", "3000", "8040",
            "3360", "8040", "3720", "8040", "4080", "8040", "4440", "8040", "4800", "8040", "5160", "8040", "6600",
            "7680", "6960", "7680", "7320", "7680", "",     "",     "240",  "8040", "5520", "8040", "5880", "8040"};
}

// The settings window's design texts of the 16 settings values.
inline QStringList DesignSettingsTexts() {
    return {
        "", "", "", "", "5 (отлично)", "4 (хорошо)", "3 (удовлетв)", "5 (үздік)", "4 (жақсы)", "3 (қанағат)", "", "",
        "", "", "", ""};
}

// A school's 16 settings values: none of them a design text.
inline QStringList SchoolValues() {
    return {QStringLiteral("Средняя школа №12"), QStringLiteral("города Павлодара"), QStringLiteral("№12 орта мектеп"),
            QStringLiteral("Павлодар қаласы"),   QStringLiteral("5 (отл.)"),         QStringLiteral("4 (хор.)"),
            QStringLiteral("3 (уд.)"),           QStringLiteral("5 (өте жақсы)"),    QStringLiteral("4 (жақсы)"),
            QStringLiteral("3 (орташа)"),        QStringLiteral("Ахметов А.А."),     QStringLiteral("Иванова И.И."),
            QStringLiteral("Петрова П.П."),      QStringLiteral("Ахметов А.А."),     QStringLiteral("Иванова И.И."),
            QStringLiteral("Петрова П.П.")};
}

// A whole layout file of the design places with these settings on lines 75 to 90.
inline QStringList DesignLayout(const QStringList& settingsValues) {
    QStringList lines = DesignPositionLines();
    for (int i = 0; i < 16; ++i)
        lines.insert(74 + i, settingsValues[i]);
    return lines;
}

// A layout file none of whose lines is a design value or a settings file's value:
// positions 3000 + the line number, settings "line n".
inline QStringList OwnLayout() {
    QStringList lines;
    for (int n = 1; n <= 94; ++n)
        lines << (n >= 75 && n <= 90 ? QStringLiteral("line %1").arg(n) : QString::number(3000 + n));
    return lines;
}

}  // namespace testsupport
