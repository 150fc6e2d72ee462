// The certificate page's captions as plain values: from a pupil's row and the school's
// settings, in each language, with the grade words put in. No window is involved.

#include "students/CertificateFill.h"

#include <QTest>

using namespace students;

using Rows = QList<QMap<int, QString>>;

namespace {

const common::SettingsRecord kSchool{"RU line 1",  "RU line 2", "KZ line 1", "KZ line 2", "отлично", "хорошо",
                                     "удовл",      "үздік",     "жақсы",     "қанағат",   "RU dir",  "RU dep",
                                     "RU teacher", "KZ dir",    "KZ dep",    "KZ teacher"};

// Sheet rows from row 3, each cell given by column; "#5" is the number 5.
Worksheet Sheet(const Rows& rows) {
    // The first entry becomes row 3, the row the fill tests pass to FillPreviewForStudent; rows 1
    // and 2 stay empty.
    Worksheet sheet(QStringLiteral("Sheet1"));
    int row = 3;
    for (const QMap<int, QString>& cells : rows) {
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            // A leading '#' makes a Number cell with no text, so a test can check that a numeric 5
            // is treated like the text "5".
            if (it.value().startsWith(QLatin1Char('#')))
                sheet.setCell(row, it.key(), CellValue{CellType::Number, it.value().mid(1).toDouble(), {}});
            else
                sheet.setCellText(row, it.key(), it.value());
        }
        // Each entry takes one row, an empty map included, so list index plus 3 is the sheet row.
        ++row;
    }
    return sheet;
}

// Column n holds "cn".
QMap<int, QString> EveryColumnNamed() {
    QMap<int, QString> cells;
    // The expected lists draw on all 32 columns, column 32 being the source of field 1.
    for (int column = 1; column <= 32; ++column)
        cells[column] = QStringLiteral("c%1").arg(column);
    return cells;
}

// The captions as a list of 38, "-" where the fill leaves the field as it stands.
QStringList Listed(const PageCaptions& captions) {
    QStringList listed;
    // A field the fill leaves alone becomes "-", so all 38 fields compare as one list and a
    // failure shows every field at once.
    for (const std::optional<QString>& caption : captions)
        listed << caption.value_or(QStringLiteral("-"));
    return listed;
}

}  // namespace

class CertificateFillTest : public QObject {
    Q_OBJECT

private slots:
    void eachFieldFromItsSource_data() {
        QTest::addColumn<PrintLanguage>("language");
        QTest::addColumn<QStringList>("expected");  // fields 1 to 38
        QTest::newRow("Russian") << PrintLanguage::Russian
                                 << QStringList{"c32", "c1",        "c2",  "-",   "RU line 2", "c3",     "c4",
                                                "c5",  "c6",        "c7",  "c8",  "c9",        "c10",    "c11",
                                                "c12", "c13",       "c14", "c15", "c16",       "c17",    "c18",
                                                "c19", "c20",       "c21", "c22", "c23",       "c24",    "c25",
                                                "c26", "c27",       "c28", "c29", "RU dir",    "RU dep", "RU teacher",
                                                "c30", "RU line 1", "c31"};
        // Kazakh puts its two lines in fields 4 and 5 and leaves field 37 alone; the column fields
        // match the Russian ones.
        QTest::newRow("Kazakh") << PrintLanguage::Kazakh
                                << QStringList{"c32", "c1",  "c2",  "KZ line 1", "KZ line 2", "c3",     "c4",
                                               "c5",  "c6",  "c7",  "c8",        "c9",        "c10",    "c11",
                                               "c12", "c13", "c14", "c15",       "c16",       "c17",    "c18",
                                               "c19", "c20", "c21", "c22",       "c23",       "c24",    "c25",
                                               "c26", "c27", "c28", "c29",       "KZ dir",    "KZ dep", "KZ teacher",
                                               "c30", "-",   "c31"};
    }
    void eachFieldFromItsSource() {
        QFETCH(PrintLanguage, language);
        QFETCH(QStringList, expected);
        // Texts such as "c5" are no grade, so no word is put in and each caption names its source
        // column.
        const Worksheet sheet = Sheet({EveryColumnNamed()});
        QCOMPARE(Listed(FillPreviewForStudent(sheet, 3, kSchool, language)), expected);
    }

    // Empty cells give empty captions; a cell's text is taken whole, blanks included.
    void cellsAsTheyStand() {
        const Worksheet sheet = Sheet({{{1, " A "}, {2, "B"}, {3, "#5"}, {4, " 4"}}});
        const PageCaptions captions = FillPreviewForStudent(sheet, 3, kSchool, PrintLanguage::Russian);
        // Column 32 has no cell, yet field 1 is an empty string, not left as it stands.
        QCOMPARE(captions[0], QString());
        QCOMPARE(captions[1], QStringLiteral(" A "));
        // Field 6 reads column 3: the Number cell 5 gets the Russian word for 5.
        QCOMPARE(captions[5], QStringLiteral("отлично"));
        // " 4" is not exactly "4", so it keeps its text.
        QCOMPARE(captions[6], QStringLiteral(" 4"));
        // Column 5 has no cell, so field 8 is empty.
        QCOMPARE(captions[7], QString());
    }

    void gradeWords_data() {
        QTest::addColumn<QStringList>("words");     // for 5, 4, 3
        QTest::addColumn<QStringList>("captions");  // cells of columns 3.. as text
        QTest::addColumn<QStringList>("expected");  // fields 6..
        const QStringList plain{"five", "four", "three"};
        // Only 5, 4 and 3 have words; "2" and an empty cell pass through.
        QTest::newRow("plain") << plain << QStringList{"5", "4", "3", "2", ""}
                               << QStringList{"five", "four", "three", "2", ""};
        // A word replaces only exact grade text: a blank, a decimal point, a leading zero or a
        // sign keeps the cell's text.
        QTest::newRow("not a grade text")
            << plain << QStringList{" 5", "5.0", "05", "3+", "4 "} << QStringList{" 5", "5.0", "05", "3+", "4 "};
        // The expectations fit the words for 5, then 4, then 3 being tried in turn, each on the
        // result of the one before. Here "5" becomes "4" and then "four".
        QTest::newRow("word for 5 is 4") << QStringList{"4", "four", "three"} << QStringList{"5", "4"}
                                         << QStringList{"four", "four"};
        // Traced: "5" becomes "4", then "3", then "three"; "4" becomes "3", then "three".
        QTest::newRow("5 to 4 to 3") << QStringList{"4", "3", "three"} << QStringList{"5", "4", "3"}
                                     << QStringList{"three", "three", "three"};
        // Nothing goes back to an earlier grade: "3" becomes "5" at the last step and stays "5".
        QTest::newRow("word for 3 is 5") << QStringList{"five", "four", "5"} << QStringList{"3"} << QStringList{"5"};
        QTest::newRow("word for 5 is 3") << QStringList{"3", "four", "three"} << QStringList{"5"}
                                         << QStringList{"three"};
        // An empty word is put in as it is, giving an empty caption.
        QTest::newRow("empty word") << QStringList{"", "four", "three"} << QStringList{"5", "4"}
                                    << QStringList{"", "four"};
    }
    void gradeWords() {
        QFETCH(QStringList, words);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, expected);
        QMap<int, QString> columns;
        for (int i = 0; i < captions.size(); ++i)
            columns[3 + i] = captions[i];
        // Columns 1, 2 and 32 hold grade text, yet fields 2, 3 and 1, which take them, get no
        // word. Columns 30 and 31 (one a Number cell) feed fields 36 and 38, which do.
        columns[1] = "5";
        columns[2] = "3";
        columns[32] = "5";
        columns[30] = "#5";
        columns[31] = "3";
        common::SettingsRecord school = kSchool;
        // Only the Russian words change, as the page is filled in Russian.
        common::ValueOf(school, common::SettingsValue::GradeWord5Russian) = words[0];
        common::ValueOf(school, common::SettingsValue::GradeWord4Russian) = words[1];
        common::ValueOf(school, common::SettingsValue::GradeWord3Russian) = words[2];
        const PageCaptions page = FillPreviewForStudent(Sheet({columns}), 3, school, PrintLanguage::Russian);
        // page is 0-based: page[5 + i] is field 6 + i, read from column 3 + i.
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(page[5 + i], expected[i]);
        QCOMPARE(page[0], QStringLiteral("5"));  // certificate number: no word
        QCOMPARE(page[1], QStringLiteral("5"));
        QCOMPARE(page[2], QStringLiteral("3"));
        // These two checks hard-code the plain words, so they run only for the rows that use them.
        if (words == QStringList{"five", "four", "three"}) {  // the spare columns are grade fields too
            QCOMPARE(page[35], QStringLiteral("five"));
            QCOMPARE(page[37], QStringLiteral("three"));
        }
    }

    void gradeWordOfEachLanguage_data() {
        QTest::addColumn<PrintLanguage>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Russian 5") << PrintLanguage::Russian << "5"
                                   << "отлично";
        QTest::newRow("Russian 4") << PrintLanguage::Russian << "4"
                                   << "хорошо";
        QTest::newRow("Russian 3") << PrintLanguage::Russian << "3"
                                   << "удовл";
        QTest::newRow("Kazakh 5") << PrintLanguage::Kazakh << "5"
                                  << "үздік";
        QTest::newRow("Kazakh 4") << PrintLanguage::Kazakh << "4"
                                  << "жақсы";
        QTest::newRow("Kazakh 3") << PrintLanguage::Kazakh << "3"
                                  << "қанағат";
        // Kazakh, like Russian, has no word for 2.
        QTest::newRow("Kazakh 2") << PrintLanguage::Kazakh << "2"
                                  << "2";
        // A caption that is already a word passes through unchanged.
        QTest::newRow("a word is not a grade") << PrintLanguage::Russian << "отлично"
                                               << "отлично";
    }
    void gradeWordOfEachLanguage() {
        QFETCH(PrintLanguage, language);
        QFETCH(QString, caption);
        QFETCH(QString, expected);
        QCOMPARE(GradeWordSubstitution(caption, kSchool, language), expected);
    }

    void lastMatchingRow_data() {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("row");  // 0: none
        // These are rows 3 to 11. The expected rows fit a key made of column 1, one blank and
        // column 2, taken as they stand. Rows 3 and 6 both give "A B", row 4 gives "A  B", and
        // rows 7 and 8 both give "A B C".
        const Rows rows{{{1, "A"}, {2, "B"}},   {{1, "A "}, {2, "B"}},  {{1, "a"}, {2, "B"}}, {{1, "A"}, {2, "B"}},
                        {{1, "A B"}, {2, "C"}}, {{1, "A"}, {2, "B C"}}, {{1, ""}, {2, "Y"}},  {{1, "Z"}},
                        {{1, "Q"}, {2, "R"}}};
        // Rows 3 and 6 both match; the later one is returned.
        QTest::newRow("the later of two equal keys") << rows << "A B" << 6;
        QTest::newRow("a doubled blank") << rows << "A  B" << 4;
        // Row 5 gives "a B": letter case is not folded.
        QTest::newRow("letter case counts") << rows << "a B" << 5;
        QTest::newRow("joined keys coincide") << rows << "A B C" << 8;
        // Row 9's empty column 1 still gives a key, " Y".
        QTest::newRow("empty surname") << rows << " Y" << 9;
        // Row 11 follows row 10, which has no column 2, and is expected not to be found.
        QTest::newRow("below the end of the rows") << rows << "Q R" << 0;
        // The search text is not trimmed either.
        QTest::newRow("trailing blank") << rows << "A B " << 0;
        QTest::newRow("empty text") << rows << "" << 0;
    }
    void lastMatchingRow() {
        QFETCH(Rows, rows);
        QFETCH(QString, key);
        QFETCH(int, row);
        // No match comes back as an empty optional, counted here as 0, a number no sheet row
        // takes.
        QCOMPARE(LastMatchingStudentRow(Sheet(rows), key).value_or(0), row);
    }
};

// QTEST_MAIN creates the application object before the slots run.
QTEST_MAIN(CertificateFillTest)
#include "tst_certificate_fill.moc"
