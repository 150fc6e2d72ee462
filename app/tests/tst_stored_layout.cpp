/*
 * Tests how the main window's start-up load and close-time save move field positions and sixteen
 * settings values between the 94-line layout file Bazy/1.txt, the settings file Bazy/9.txt and the
 * windows that hold them. Each test lays files into a fresh temporary program folder, builds an
 * app::Brivna, calls LoadStoredLayout and usually then SaveStoredLayout, and compares window
 * values, the start-up and shut-down notices and the bytes written back. Both calls give an empty
 * result on success and an error object, with a message, otherwise. The settings window and print
 * view are process-wide singletons, so init, cleanup and every second start within a test destroy
 * them and drop held state first.
 */
#include "app/Brivna.h"

#include "common/FieldTable.h"
#include "common/Paths.h"
#include "common/StoredFiles.h"
#include "common/StoredText.h"
#include "preview/Korrect.h"
#include "preview/PrintVied.h"
#include "settings/Nastroiki.h"
#include "tests/support/LayoutFixtures.h"
#include "tests/support/ProgramFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using testsupport::DesignLayout;
using testsupport::DesignSettingsTexts;
using testsupport::OwnLayout;
using testsupport::SchoolValues;

using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

// Reads a file from the reference folder the build names as LAID_DOWN_BAZY; tests copy from it
// into their own folder and never change it.
QByteArray LaidDown(const char* name) { return ReadBytes(QStringLiteral(LAID_DOWN_BAZY "/") + QLatin1String(name)); }

// Joins values into the bytes of a stored file, each line ended by CR LF, so 94 empty values come
// to 94 × 2 = 188 bytes.
QByteArray Lines(const QStringList& values) { return *common::JoinStoredLines(values); }

// The reference layout split into its 94 values, the starting point tests edit line by line; index
// n - 1 is line n of the file.
QStringList LaidDownLines() { return common::SplitStoredLines(LaidDown("1.txt")); }

// Clears what an earlier start left in the shared windows and caches; runs before and after each
// test and between two starts inside one test, so each start behaves like a new run.
void DestroyWindows() {
    settings::ForgetHeldSettings();  // each test is a new run
    common::ForgetStoredFileReads();
    // Deleting only when the window exists matters because nastroiki() makes the window on first
    // use, as missingSettingsFileGivesTheDesignTexts shows; calling it here unguarded would build
    // a window just to delete it.
    if (settings::NastroikiExists())
        delete &settings::nastroiki();
    if (preview::PrintViedExists())
        delete &preview::printVied();
}

}  // namespace

// Each private slot is a test; Qt Test calls init before and cleanup after every one, and a slot
// ending in _data supplies rows to the slot of the same name without that suffix.
class StoredLayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mFolder;

    // Path inside the test folder's Bazy; with no name it is the Bazy folder itself, used for
    // mkdir, rmdir and exists checks.
    QString bazy(const QString& name = {}) const { return mFolder->filePath(QStringLiteral("Bazy/") + name); }

    // A program folder with the laid-down files, changed by the test as it needs.
    void layDown(const QByteArray& layout, bool withSettings = true) {
        // mkpath also succeeds when Bazy is already there, and makes it when a test starts from an
        // empty folder.
        QVERIFY(QDir(mFolder->path()).mkpath(QStringLiteral("Bazy")));
        // The layout file is always written, even empty; tests that need it missing or unreadable
        // remove or replace it afterwards.
        QVERIFY(WriteBytes(bazy(QStringLiteral("1.txt")), layout));
        // With withSettings false the folder has no 9.txt, the start-up case where settings must
        // come from the layout file or the design texts.
        if (withSettings)
            QVERIFY(WriteBytes(bazy(QStringLiteral("9.txt")), LaidDown("9.txt")));
    }

private slots:
    // Destroys leftovers first, then points both the program folder and the working directory at a
    // new temporary folder, so every path the code uses lands inside it and vanishes when mFolder
    // is replaced.
    void init() {
        DestroyWindows();
        mFolder = std::make_unique<QTemporaryDir>();
        common::SetProgramFolder(mFolder->path());
        QDir::setCurrent(mFolder->path());
    }
    // Runs while mFolder still exists; the folder is only replaced, and so deleted, by the next
    // init.
    void cleanup() { DestroyWindows(); }

    // Rows give the bytes laid down and the bytes a close with no edits must write: a line past
    // the 94th is dropped, a missing final CR LF is added, and values of any script, spare slots
    // included, come back unchanged.
    void writesBackWhatItRead_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("written");
        const QByteArray laid = LaidDown("1.txt");
        QTest::newRow("laid-down file") << laid << laid;
        // 94 empty values stay 94 empty lines; the save does not fill them with design places or
        // settings.
        QTest::newRow("all values empty") << Lines(QStringList(94, QString())) << Lines(QStringList(94, QString()));
        QTest::newRow("line 95 is dropped") << laid + "extra\r\n" << laid;
        // The reference file less its last two bytes, the final CR LF; the save must restore them.
        QTest::newRow("94th line gets its CR LF") << laid.left(laid.size() - 2) << laid;
        QStringList kazakh = LaidDownLines();
        kazakh[76] = QStringLiteral("Қазақстан Республикасы");
        kazakh[86] = QStringLiteral("Әбдіғұлұлы Ө.Ү.");
        kazakh[70] = QStringLiteral("spare ");
        QTest::newRow("kazakh letters and spare slots") << Lines(kazakh) << Lines(kazakh);
    }
    // Load then save with nothing edited, so any difference in the written bytes comes from
    // reading and writing alone.
    void writesBackWhatItRead() {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, written);
        layDown(stored);
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
        QVERIFY(!brivna.SaveStoredLayout());
        QCOMPARE(ReadBytes(bazy(QStringLiteral("1.txt"))), written);
        // Proves the all-empty row came back as exactly 94 bare CR LF pairs, 188 bytes, with no
        // line gaining content.
        if (written == Lines(QStringList(94, QString())))
            QCOMPARE(written.size(), 188);
    }

    void startUpStoresEveryLineWhereItBelongs() {
        QStringList lines = LaidDownLines();
        for (int n = 1; n <= 94; ++n)
            if (n < 75 || n > 90)
                lines[n - 1] = QString::number(1000 + n);
        lines[74] = QStringLiteral("Школа №1");
        lines[89] = QStringLiteral("Kazakh teacher");
        layDown(Lines(lines));
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
        for (const common::FieldSpec& field : common::kFields) {
            QCOMPARE(preview::printVied().fieldTop(field.number),
                     1000.0 + (field.ySlot <= 74 ? field.ySlot : field.ySlot + 15));
            QCOMPARE(preview::printVied().fieldLeft(field.number),
                     1000.0 + (field.xSlot <= 74 ? field.xSlot : field.xSlot + 15));
        }
        QCOMPARE(settings::nastroiki().value(1), QStringLiteral("Школа №1"));
        QCOMPARE(settings::nastroiki().value(16), QStringLiteral("Kazakh teacher"));
        // Loading makes the settings window and the print view but shows neither of them.
        QVERIFY(!settings::nastroiki().isVisible());
        QVERIFY(!preview::printVied().isVisible());
        QVERIFY(brivna.check1().isChecked());
        QVERIFY(!brivna.check2().isChecked());
        QVERIFY(!preview::printVied().isFieldVisible(4));
        QVERIFY(preview::printVied().isFieldVisible(37));
    }

    void layoutLinesWinOverTheSettingsFile() {
        QStringList lines = LaidDownLines();
        lines[78] = QStringLiteral("отл.");
        layDown(Lines(lines));
        QStringList settingsLines = common::SplitStoredLines(LaidDown("9.txt"));
        settingsLines[4] = QStringLiteral("from the settings file");
        QVERIFY(WriteBytes(bazy(QStringLiteral("9.txt")), Lines(settingsLines)));
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
        QCOMPARE(settings::nastroiki().value(5), QStringLiteral("отл."));
    }

    // With no 9.txt the settings window, made before any load, shows the design texts, and the
    // load that follows must not create 9.txt.
    void missingSettingsFileGivesTheDesignTexts() {
        layDown(LaidDown("1.txt"), false);
        // nastroiki() makes the window here, on first use, since no load has run yet.
        settings::Nastroiki& window = settings::nastroiki();
        const QStringList expected = DesignSettingsTexts();
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(window.value(n), expected[n - 1]);
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
        QVERIFY(!QFile::exists(bazy(QStringLiteral("9.txt"))));
    }

    // Each bad position line is told in one message; a field whose slot is no number
    // stays at its design place, one outside the slider's range stands at its nearest end;
    // the lines go back to the file as they were.
    void badPositionsAreToldAndKeptInTheSliderRange() {
        QStringList lines = LaidDownLines();
        lines[0] = QString();                                           // field 1 Y
        lines[1] = QStringLiteral("x");                                 // field 1 X
        // Thirty-one digits fit no integer type; the value must still count as too large and clamp
        // to 8100, neither wrapping nor being called not a number.
        lines[12] = QStringLiteral("1234567890123456789012345678901");  // field 7 Y, 31 digits
        // Too large for a 32-bit int, yet it must clamp to 10800 rather than wrap back into range.
        lines[13] = QStringLiteral("32212254345");                      // field 7 X
        lines[72] = QStringLiteral("-50");                              // field 37 Y
        lines[73] = QStringLiteral("20000");                            // field 37 X
        // One past the Y limit, so 8101 clamps to 8100 while 8100 itself counts as usable.
        lines[90] = QStringLiteral("8101");                             // field 36 Y
        lines[70] = QStringLiteral("spare, never a position");
        layDown(Lines(lines));
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
        const preview::PrintVied& page = preview::printVied();
        // Field 1's lines are not numbers, so it keeps its design place of 480 by 1440.
        QCOMPARE(page.fieldTop(1), 480.0);  // the design box of field 1
        QCOMPARE(page.fieldLeft(1), 1440.0);
        QCOMPARE(page.fieldTop(7), 8100.0);
        QCOMPARE(page.fieldLeft(7), 10800.0);
        QCOMPARE(page.fieldTop(37), 0.0);
        QCOMPARE(page.fieldLeft(37), 10800.0);
        QCOMPARE(page.fieldTop(36), 8100.0);
        // One message lists each bad line in file order with its text, the reason and where the
        // field was put, then says the lines stay in the file as they are.
        const QString expected =
            QStringLiteral(
                "В файле \"%1\" не годятся положения полей:\n"
                "строка 1: «» — не число: поле 1 по Y остаётся на месте по макету;\n"
                "строка 2: «x» — не число: поле 1 по X остаётся на месте по макету;\n"
                "строка 13: «1234567890123456789012345678901» — вне пределов от 0 до 8100: поле 7 по Y поставлено на "
                "8100;\n"
                "строка 14: «32212254345» — вне пределов от 0 до 10800: поле 7 по X поставлено на 10800;\n"
                "строка 73: «-50» — вне пределов от 0 до 8100: поле 37 по Y поставлено на 0;\n"
                "строка 74: «20000» — вне пределов от 0 до 10800: поле 37 по X поставлено на 10800;\n"
                "строка 91: «8101» — вне пределов от 0 до 8100: поле 36 по Y поставлено на 8100;\n"
                "Строки останутся в файле как есть, пока поле не выбрано или не сдвинуто.")
                .arg(bazy(QStringLiteral("1.txt")));
        QCOMPARE(brivna.startUpNotice(), expected);
        // A save with no field picked or moved writes the bad lines back exactly as they were
        // read.
        QVERIFY(!brivna.SaveStoredLayout());
        QCOMPARE(ReadBytes(bazy(QStringLiteral("1.txt"))), Lines(lines));
    }

    // The reference layout gives an empty notice: nothing is told when every position line is
    // usable.
    void usablePositionsAreNotTold() {
        layDown(LaidDown("1.txt"));
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
        QCOMPARE(brivna.startUpNotice(), QString());
    }

    // Expands short names in expected notices into full paths in the test folder. Each longer name
    // such as P9new is replaced before its prefix P9; the other order would turn "P9new" into the
    // 9.txt path followed by "new".
    QString noticeText(const QString& text) const {
        return QString(text)
            .replace(QStringLiteral("P9new"), bazy(QStringLiteral("9-new.txt")))
            .replace(QStringLiteral("P3new"), bazy(QStringLiteral("3-new.txt")))
            .replace(QStringLiteral("P5new"), bazy(QStringLiteral("5-new.txt")))
            .replace(QStringLiteral("P1"), bazy(QStringLiteral("1.txt")))
            .replace(QStringLiteral("P9"), bazy(QStringLiteral("9.txt")))
            .replace(QStringLiteral("Pnew"), bazy(QStringLiteral("1-new.txt")))
            .replace(QStringLiteral("P3"), bazy(QStringLiteral("3.txt")))
            .replace(QStringLiteral("P5"), bazy(QStringLiteral("5.txt")));
    }

    // A missing or short layout file: start-up goes on with what the file gives, the design
    // place of each field whose lines are missing and the settings file's values for
    // missing lines 75 to 90; the user is told which lines and what stands there; the
    // close writes the whole file.
    void missingLayoutLinesTakeTheDesignPlacesAndTheSettingsFile_data() {
        // setup picks how the file is laid down: "none" removes it, "lines" writes the first given
        // lines, "no last line end" also drops the final CR LF.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("given");  // lines of OwnLayout() the file holds
        QTest::addColumn<QString>("notice");
        QTest::addColumn<double>("field38Top");
        QTest::addColumn<double>("field38Left");
        // The notice tail shared by the no-file and empty-file rows, where no line at all is
        // given.
        const QString whole = QStringLiteral(
            "Вместо его строк: строки 1–74 и 91–94 — места полей по макету (запасные строки 71 и 72 пусты); "
            "строки 75–90 — настройки из файла \"P9\".\n"
            "При закрытии программы файл будет записан целиком.");
        QTest::newRow("no layout file") << "none" << 0 << "Файл \"P1\" не найден.\n" + whole << 5880.0 << 8040.0;
        QTest::newRow("empty file") << "lines" << 0 << "Файл \"P1\" пуст, а в нём должно быть 94 строки.\n" + whole
                                    << 5880.0 << 8040.0;
        QTest::newRow("59 lines") << "lines" << 59
                                  << "В файле \"P1\" нет строк с 60 по 94: он кончается на строке 59.\n"
                                     "Вместо недостающих строк: строки 60–74 и 91–94 — места полей по макету "
                                     "(запасные строки 71 и 72 пусты); строки 75–90 — настройки из файла \"P9\".\n"
                                     "При закрытии программы файл будет записан целиком."
                                  << 5880.0 << 8040.0;
        // At 72 lines both spares are present, so the notice no longer mentions them.
        QTest::newRow("72 lines") << "lines" << 72
                                  << "В файле \"P1\" нет строк с 73 по 94: он кончается на строке 72.\n"
                                     "Вместо недостающих строк: строки 73–74 и 91–94 — места полей по макету; "
                                     "строки 75–90 — настройки из файла \"P9\".\n"
                                     "При закрытии программы файл будет записан целиком."
                                  << 5880.0 << 8040.0;
        QTest::newRow("80 lines, the last without its line end")
            << "no last line end" << 80
            << "В файле \"P1\" нет строк с 81 по 94: он кончается на строке 80.\n"
               "Вместо недостающих строк: строки 91–94 — места полей по макету; строки 81–90 — настройки из "
               "файла \"P9\".\n"
               "При закрытии программы файл будет записан целиком."
            << 5880.0 << 8040.0;
        QTest::newRow("93 lines") << "lines" << 93
                                  << "В файле \"P1\" нет строки 94: он кончается на строке 93.\n"
                                     "Вместо неё: строка 94 — место поля по макету.\n"
                                     "При закрытии программы файл будет записан целиком."
                                  << 3093.0 << 8040.0;
    }
    void missingLayoutLinesTakeTheDesignPlacesAndTheSettingsFile() {
        QFETCH(QString, setup);
        QFETCH(int, given);
        QFETCH(QString, notice);
        QFETCH(double, field38Top);
        QFETCH(double, field38Left);
        const QStringList own = OwnLayout();
        // mid(0, given) takes the first given lines of OwnLayout; a given of 0 yields empty bytes.
        QByteArray stored = Lines(own.mid(0, given));
        if (setup == "no last line end")
            stored.chop(2);
        layDown(stored);
        QVERIFY(WriteBytes(bazy(QStringLiteral("9.txt")), Lines(SchoolValues())));
        // Removed after layDown, so Bazy holds 9.txt but no layout file.
        if (setup == "none")
            QVERIFY(QFile::remove(bazy(QStringLiteral("1.txt"))));
        app::Brivna brivna;
        const auto error = brivna.LoadStoredLayout();
        // A missing or short layout file makes the load return an error, yet start-up still
        // completes, as the window checks below show.
        QVERIFY(error);
        QCOMPARE(brivna.startUpNotice(), noticeText(notice));
        // The windows as after any start.
        QVERIFY(settings::NastroikiExists());
        QVERIFY(!settings::nastroiki().isVisible());
        QVERIFY(brivna.check1().isChecked());
        const preview::PrintVied& page = preview::printVied();
        QCOMPARE(page.fieldTop(38), field38Top);
        QCOMPARE(page.fieldLeft(38), field38Left);
        if (given >= 2) {
            QCOMPARE(page.fieldTop(1), 3001.0);
            QCOMPARE(page.fieldLeft(1), 3002.0);
        } else {
            QCOMPARE(page.fieldTop(1), 480.0);
            QCOMPARE(page.fieldLeft(1), 1440.0);
        }
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(settings::nastroiki().value(n), 74 + n <= given ? own[74 + n - 1] : SchoolValues()[n - 1]);
        // The close succeeds silently and writes all 94 lines: the design layout with school
        // values, overlaid by the lines the file did give, and no file beside it.
        QVERIFY(!brivna.SaveStoredLayout());
        QCOMPARE(brivna.shutDownNotice(), QString());
        QStringList expected = DesignLayout(SchoolValues());
        for (int n = 1; n <= given; ++n)
            expected[n - 1] = own[n - 1];
        QCOMPARE(ReadBytes(bazy(QStringLiteral("1.txt"))), Lines(expected));
        QVERIFY(!QFile::exists(bazy(QStringLiteral("1-new.txt"))));
    }

    // Without the settings file as well, lines 75 to 90 take the design texts, and both
    // files are told; without the folder the close cannot write and says so.
    void missingLayoutAndSettingsLinesTakeTheDesignTexts_data() {
        // In the "no folder" row nothing is laid down, so Bazy itself does not exist.
        QTest::addColumn<QString>("setup");
        QTest::newRow("no settings file") << "no settings file";
        QTest::newRow("no Bazy folder") << "no folder";
    }
    void missingLayoutAndSettingsLinesTakeTheDesignTexts() {
        QFETCH(QString, setup);
        if (setup == "no settings file")
            layDown(Lines(OwnLayout().mid(0, 80)), false);
        app::Brivna brivna;
        // Both rows make the load return an error.
        QVERIFY(brivna.LoadStoredLayout());
        const QStringList designTexts = DesignSettingsTexts();
        // With neither folder nor files every setting is a design text, and the save must fail,
        // naming 1.txt, without creating Bazy.
        if (setup == "no folder") {
            QCOMPARE(brivna.startUpNotice(),
                     noticeText(QStringLiteral(
                         "Файл \"P1\" не найден.\n"
                         "Вместо его строк: строки 1–74 и 91–94 — места полей по макету (запасные строки 71 и 72 "
                         "пусты); строки 75–90 — настройки по умолчанию.\n"
                         "При закрытии программы файл будет записан целиком.\n\n"
                         "Файл \"P9\": файл не найден\n"
                         "Настройки, которых нет ни в нём, ни в файле \"P1\", взяты по умолчанию.")));
            for (int n = 1; n <= 16; ++n)
                QCOMPARE(settings::nastroiki().value(n), designTexts[n - 1]);
            const auto error = brivna.SaveStoredLayout();
            QVERIFY(error);
            QVERIFY(error->message().contains(bazy(QStringLiteral("1.txt"))));
            QVERIFY(!QDir(bazy()).exists());
            return;
        }
        QCOMPARE(brivna.startUpNotice(),
                 noticeText(QStringLiteral(
                     "В файле \"P1\" нет строк с 81 по 94: он кончается на строке 80.\n"
                     "Вместо недостающих строк: строки 91–94 — места полей по макету; строки 81–90 — настройки "
                     "по умолчанию.\n"
                     "При закрытии программы файл будет записан целиком.\n\n"
                     "Файл \"P9\": файл не найден\n"
                     "Настройки, которых нет ни в нём, ни в файле \"P1\", взяты по умолчанию.")));
        QVERIFY(!brivna.SaveStoredLayout());
        QStringList expected = OwnLayout().mid(0, 80);
        expected << designTexts.mid(6) << "5520"
                 << "8040"
                 << "5880"
                 << "8040";
        QCOMPARE(ReadBytes(bazy(QStringLiteral("1.txt"))), Lines(expected));
    }

    // A layout file that is there but cannot be read (not a regular file, too large) is
    // told as a missing one is and is never replaced: the close writes beside it, and the
    // next start goes on from there.
    void unreadableLayoutFileIsLeftAsItIs_data() {
        // kind says how the unreadable 1.txt is made; reason is the text the notice must give for
        // it.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder in its place") << "folder"
                                               << "на месте файла — папка";
        QTest::newRow("a link to an endless device") << "/dev/zero"
                                                     << "это не обычный файл, а устройство, канал или сокет";
        QTest::newRow("a FIFO") << "fifo"
                                << "это не обычный файл, а устройство, канал или сокет";
        QTest::newRow("one byte over 16 MB") << "16 MB + 1"
                                             << "файл больше 16 МБ, такой файл программа не читает";
        QTest::newRow("a position line of 100 MB") << "100 MB line"
                                                   << "файл больше 16 МБ, такой файл программа не читает";
    }
    void unreadableLayoutFileIsLeftAsItIs() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // Bazy is made with an empty 1.txt, which is then removed and replaced by the kind under
        // test.
        layDown(QByteArray());
        QVERIFY(WriteBytes(bazy(QStringLiteral("9.txt")), Lines(SchoolValues())));
        const QString path = bazy(QStringLiteral("1.txt"));
        QVERIFY(QFile::remove(path));
        if (kind == "folder") {
            QVERIFY(QDir(bazy()).mkdir(QStringLiteral("1.txt")));
        } else if (kind == "/dev/zero") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == "fifo") {
            // A FIFO has no writer here; the notice must name it as not a regular file.
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Two digits, then resize pads the file with zero bytes to 100 MiB, so the first line
            // is one long run with no line end.
            if (kind == "100 MB line")
                file.write("12");  // then 100 MB of zero bytes on the same line
            // 16 << 20 is 16,777,216 bytes, 16 MiB; the extra byte passes that limit by exactly
            // one.
            QVERIFY(file.resize(kind == "100 MB line" ? 100 << 20 : (16 << 20) + 1));
        }
        // Kind, link target, size and first bytes; a device or FIFO is not opened.
        const auto describe = [&path] {
            // Kind and link target come from QFileInfo alone; the file is opened only when it is a
            // plain file and no link, so a FIFO or /dev/zero is never opened and describe cannot
            // block or read without end.
            const QFileInfo info(path);
            const bool plain = info.isFile() && !info.isSymLink();
            QFile file(path);
            return QStringLiteral("%1 %2 %3 %4")
                .arg(info.isDir())
                .arg(info.symLinkTarget())
                .arg(plain ? info.size() : -1)
                .arg(QString::fromLatin1(plain && file.open(QIODevice::ReadOnly) ? file.read(2) : QByteArray()));
        };
        // Taken before start-up and compared after each close, to show 1.txt was never touched.
        const QString before = describe();
        app::Brivna brivna;
        const auto error = brivna.LoadStoredLayout();
        QVERIFY(error);
        QCOMPARE(
            brivna.startUpNotice(),
            noticeText(
                QStringLiteral("Файл \"P1\" не прочитан: %1.\n"
                               "Вместо его строк: строки 1–74 и 91–94 — места полей по макету (запасные строки 71 и 72 "
                               "пусты); строки 75–90 — настройки из файла \"P9\".\n"
                               "Файл \"P1\" программа не перезапишет: при закрытии программы расположение полей и "
                               "настройки будут записаны в файл \"Pnew\".")
                    .arg(reason)));
        // No line could be read, so field 1 stands at its design top of 480.
        QCOMPARE(preview::printVied().fieldTop(1), 480.0);
        preview::korrect().setText(1, QStringLiteral("1234"));  // field 1 moved by its slider
        // The save succeeds though 1.txt cannot be written: it writes 1-new.txt and says so in the
        // shut-down notice.
        QVERIFY(!brivna.SaveStoredLayout());
        QCOMPARE(brivna.shutDownNotice(),
                 noticeText(QStringLiteral("Файл \"P1\" не читается, и программа его не перезаписала: расположение "
                                           "полей и настройки записаны в файл \"Pnew\". Пока \"P1\" не читается, "
                                           "программа берёт их оттуда; когда его снова можно будет прочитать, "
                                           "программа возьмёт более новый из двух файлов.")));
        // The file beside holds the design layout with the school values from 9.txt, and 1234 as
        // field 1's Y.
        QStringList saved = DesignLayout(SchoolValues());
        saved[0] = QStringLiteral("1234");
        QCOMPARE(ReadBytes(bazy(QStringLiteral("1-new.txt"))), Lines(saved));
        QCOMPARE(describe(), before);

        // While the file stays unreadable, the next start goes on from what the close wrote.
        DestroyWindows();
        // A second start with the windows and held state gone, as in a new run of the program.
        app::Brivna next;
        // Still an error, since 1.txt stays unreadable, but values now come from 1-new.txt: field
        // 1 at 1234 and the director, value 11, from the school values.
        QVERIFY(next.LoadStoredLayout());
        QCOMPARE(next.startUpNotice(),
                 noticeText(QStringLiteral("Файл \"P1\" не прочитан: %1.\n"
                                           "Расположение полей и настройки взяты из файла \"Pnew\", куда программа "
                                           "записала их, пока \"P1\" не читался.\n"
                                           "Файл \"P1\" программа не перезапишет: при закрытии программы "
                                           "расположение полей и настройки снова будут записаны в файл \"Pnew\".")
                                .arg(reason)));
        QCOMPARE(preview::printVied().fieldTop(1), 1234.0);
        QCOMPARE(settings::nastroiki().value(11), QStringLiteral("Ахметов А.А."));
        // The second close rewrites 1-new.txt with the same lines and again leaves 1.txt as it
        // was.
        QVERIFY(!next.SaveStoredLayout());
        QCOMPARE(ReadBytes(bazy(QStringLiteral("1-new.txt"))), Lines(saved));
        QCOMPARE(describe(), before);
        // describe cannot tell a FIFO from another special file, so lstat checks the FIFO itself
        // still stands.
        if (kind == "fifo") {
            struct stat info {};
            QCOMPARE(lstat(QFile::encodeName(path).constData(), &info), 0);
            QVERIFY(S_ISFIFO(info.st_mode));
        }
    }

    // The settings file and the name lists, read by the settings window's load at
    // start-up: one that is there but cannot be read is told, and start-up goes on.
    void refusedSettingsFilesAreTold_data() {
        // file names which of 9.txt or the name lists 3.txt and 5.txt is spoiled; kind says how.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("notice");
        QTest::newRow("settings file a FIFO") << "9.txt"
                                              << "fifo"
                                              << "Файл \"P9\": это не обычный файл, а устройство, канал или сокет\n"
                                                 "Настройки взяты из файла \"P1\".\n"
                                                 "Файл \"P9\" программа не перезапишет: при закрытии окна настроек "
                                                 "настройки будут записаны в файл \"P9new\".";
        QTest::newRow("settings file a folder") << "9.txt"
                                                << "folder"
                                                << "Файл \"P9\": на месте файла — папка\n"
                                                   "Настройки взяты из файла \"P1\".\n"
                                                   "Файл \"P9\" программа не перезапишет: при закрытии окна настроек "
                                                   "настройки будут записаны в файл \"P9new\".";
        QTest::newRow("director's list a link to /dev/zero")
            << "3.txt"
            << "/dev/zero"
            << "Файл \"P3\": это не обычный файл, а устройство, канал или сокет\n"
               "Список имён этого поля пуст.\n"
               "Файл \"P3\" программа не перезапишет: при закрытии окна настроек список имён будет записан в файл "
               "\"P3new\".";
        QTest::newRow("class teacher's list over 16 MB")
            << "5.txt"
            << "16 MB + 1"
            << "Файл \"P5\": файл больше 16 МБ, такой файл программа не читает\n"
               "Список имён этого поля пуст.\n"
               "Файл \"P5\" программа не перезапишет: при закрытии окна настроек список имён будет записан в файл "
               "\"P5new\".";
    }
    void refusedSettingsFilesAreTold() {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(QString, notice);
        const QStringList stored = WithSchoolValues(LaidDownLines(), SchoolValues());
        layDown(Lines(stored));
        const QString path = bazy(file);
        // Unchecked because layDown writes no 3.txt or 5.txt, so the remove fails for those rows.
        QFile::remove(path);
        if (kind == "fifo") {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir(bazy()).mkdir(file));
        } else if (kind == "/dev/zero") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            QFile list(path);
            QVERIFY(list.open(QIODevice::WriteOnly));
            QVERIFY(list.resize((16 << 20) + 1));
        }
        app::Brivna brivna;
        // A refused settings or list file is no load error: start-up completes and only the notice
        // tells it.
        QVERIFY(!brivna.LoadStoredLayout());
        QCOMPARE(brivna.startUpNotice(), noticeText(notice));
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(settings::nastroiki().value(n), SchoolValues()[n - 1]);
        QVERIFY(!brivna.SaveStoredLayout());
        // The close writes the layout file back unchanged.
        QCOMPARE(ReadBytes(bazy(QStringLiteral("1.txt"))), Lines(stored));
    }

    // A bad position line of any length is told by its start: the line number and the
    // field stay in view.
    void aHugeBadPositionLineIsToldByItsStart() {
        QStringList lines = LaidDownLines();
        lines[0] = QString(1000000, QLatin1Char('x'));
        lines[3] = QString(99996, QLatin1Char('0')) + QStringLiteral("20000");
        layDown(Lines(lines));
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
        // Each huge line is quoted by its start and an ellipsis with its full length, so the line
        // number and the field stay readable.
        QCOMPARE(brivna.startUpNotice(),
                 noticeText(QStringLiteral(
                     "В файле \"P1\" не годятся положения полей:\n"
                     "строка 1: «xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…» (всего знаков: 1000000) — не число: "
                     "поле 1 по Y остаётся на месте по макету;\n"
                     "строка 4: «0000000000000000000000000000000000000000…» (всего знаков: 100001) — вне пределов "
                     "от 0 до 10800: поле 2 по X поставлено на 10800;\n"
                     "Строки останутся в файле как есть, пока поле не выбрано или не сдвинуто.")));
        QVERIFY(!brivna.SaveStoredLayout());
        QCOMPARE(ReadBytes(bazy(QStringLiteral("1.txt"))), Lines(lines));
    }

    // "removed" deletes Bazy after the load; "folder" puts a folder where 1.txt was.
    void shutDownFailuresLeaveTheStoredFile_data() {
        QTest::addColumn<QString>("setup");
        QTest::newRow("Bazy removed while running") << "removed";
        QTest::newRow("layout file replaced by a folder") << "folder";
    }
    void shutDownFailuresLeaveTheStoredFile() {
        QFETCH(QString, setup);
        layDown(LaidDown("1.txt"));
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
        if (setup == "removed") {
            QVERIFY(QDir(bazy()).removeRecursively());
        } else {
            QVERIFY(QFile::remove(bazy(QStringLiteral("1.txt"))));
            QVERIFY(QDir(bazy()).mkdir(QStringLiteral("1.txt")));
        }
        // The save must fail, name 1.txt, and leave what it found: Bazy not recreated, the folder
        // not replaced.
        const auto error = brivna.SaveStoredLayout();
        QVERIFY(error);
        QVERIFY(error->message().contains(QStringLiteral("1.txt")));
        if (setup == "removed")
            QVERIFY(!QDir(bazy()).exists());
        else
            QVERIFY(QFileInfo(bazy(QStringLiteral("1.txt"))).isDir());
    }

    void openSettingsEditsReachTheLayoutFileOnly() {
        layDown(LaidDown("1.txt"));
        // A name list laid down only to show it is not rewritten.
        QVERIFY(WriteBytes(bazy(QStringLiteral("3.txt")), "Old name\r\n"));
        const QByteArray settingsBefore = ReadBytes(bazy(QStringLiteral("9.txt")));
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
        settings::OpenSettingsWindow();
        settings::nastroiki().setValue(11, QStringLiteral("New director"));
        settings::nastroiki().setValue(1, QStringLiteral("Школа-гимназия №7"));
        QVERIFY(!brivna.SaveStoredLayout());
        // Deleting the window directly skips its close handler, which would write 9.txt.
        delete &settings::nastroiki();  // program end: destroyed without its close
        const QStringList lines = common::SplitStoredLines(ReadBytes(bazy(QStringLiteral("1.txt"))));
        QCOMPARE(lines[74], QStringLiteral("Школа-гимназия №7"));
        QCOMPARE(lines[84], QStringLiteral("New director"));
        QCOMPARE(ReadBytes(bazy(QStringLiteral("9.txt"))), settingsBefore);
        QCOMPARE(ReadBytes(bazy(QStringLiteral("3.txt"))), QByteArray("Old name\r\n"));
    }

    void closedSettingsWindowIsReadFromItsFile() {
        layDown(LaidDown("1.txt"));
        QStringList settingsLines = common::SplitStoredLines(LaidDown("9.txt"));
        settingsLines[10] = QStringLiteral("Director from file");
        QVERIFY(WriteBytes(bazy(QStringLiteral("9.txt")), Lines(settingsLines)));
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
        settings::nastroiki().setValue(11, QStringLiteral("typed, then lost with the window"));
        delete &settings::nastroiki();  // as after a close whose save this test does not run
        QVERIFY(!brivna.SaveStoredLayout());
        QCOMPARE(common::SplitStoredLines(ReadBytes(bazy(QStringLiteral("1.txt"))))[84],
                 QStringLiteral("Director from file"));
        // The save made a new settings window to read the file and left it hidden.
        QVERIFY(settings::NastroikiExists());
        QVERIFY(!settings::nastroiki().isVisible());
    }

    static QStringList WithSchoolValues(QStringList lines, const QStringList& values) {
        for (int i = 0; i < 16; ++i)
            lines[74 + i] = values[i];
        return lines;
    }
    // "short" writes five lines where 16 are needed, "folder" puts a folder at 9.txt, and
    // "missing" just leaves it removed.
    void spoilSettingsFile(const QString& how) {
        const QString path = bazy(QStringLiteral("9.txt"));
        QFile::remove(path);
        if (how == "short")
            QVERIFY(WriteBytes(path, "only\r\nfive\r\nlines\r\nof\r\nit\r\n"));
        else if (how == "folder")
            QVERIFY(QDir(bazy()).mkdir(QStringLiteral("9.txt")));
    }

    // Each way of spoiling 9.txt is tried once before start-up and once after the settings
    // window's close has written it.
    void lostSettingsFileNeverWipesTheSchoolValues_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("atStartUp");
        for (const char* how : {"missing", "short", "folder"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 at start-up").arg(how))) << how << true;
            QTest::newRow(qPrintable(QStringLiteral("%1 after the settings window's close").arg(how))) << how << false;
        }
    }
    void lostSettingsFileNeverWipesTheSchoolValues() {
        QFETCH(QString, how);
        QFETCH(bool, atStartUp);
        const QStringList stored = WithSchoolValues(LaidDownLines(), SchoolValues());
        layDown(Lines(stored));
        if (atStartUp)
            spoilSettingsFile(how);
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
        QStringList expected = stored;
        if (!atStartUp) {
            // The user changes the director and closes the window, which writes the file.
            settings::nastroiki().setValue(11, QStringLiteral("Сейітов С.С."));
            // close writes 9.txt and schedules the window's deletion; the DeferredDelete events
            // are sent at once so the window is gone before the file is spoiled.
            settings::nastroiki().close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!settings::NastroikiExists());
            expected[84] = QStringLiteral("Сейітов С.С.");
            spoilSettingsFile(how);
        }
        QVERIFY(!brivna.SaveStoredLayout());
        QCOMPARE(ReadBytes(bazy(QStringLiteral("1.txt"))), Lines(expected));
        // Spoiled at start-up, the trouble was already told then, so the close says nothing;
        // spoiled later, the close names 9.txt and the values kept since the settings window's
        // last close.
        if (atStartUp) {
            QCOMPARE(brivna.shutDownNotice(), QString());
        } else {
            QVERIFY2(
                brivna.shutDownNotice().startsWith(QStringLiteral("Файл \"%1\"").arg(bazy(QStringLiteral("9.txt")))),
                qPrintable(brivna.shutDownNotice()));
            QVERIFY(brivna.shutDownNotice().contains(QStringLiteral("с последнего закрытия окна настроек")));
        }
        // The next start shows them too.
        DestroyWindows();
        // The layout file alone carries the values into the next start, with 9.txt still spoiled.
        app::Brivna next;
        QVERIFY(!next.LoadStoredLayout());
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(settings::nastroiki().value(n), expected[74 + n - 1]);
    }

    // What the user did while the layout file could not be read goes back into it once it
    // can: the next start takes the newer of the two files and says so, and its close
    // writes the layout file and removes the file beside it.
    void workDoneBesideGoesBackIntoTheLayoutFile_data() {
        QTest::addColumn<bool>("mendedNewer");  // the layout file put back newer than the file beside it
        QTest::newRow("the file beside it newer") << false;
        QTest::newRow("the layout file newer") << true;
    }
    void workDoneBesideGoesBackIntoTheLayoutFile() {
        QFETCH(bool, mendedNewer);
        // A folder at 1.txt, so the first start cannot read it and its close writes 1-new.txt.
        layDown(QByteArray());
        QVERIFY(WriteBytes(bazy(QStringLiteral("9.txt")), Lines(SchoolValues())));
        const QString layout = bazy(QStringLiteral("1.txt"));
        const QString beside = bazy(QStringLiteral("1-new.txt"));
        QVERIFY(QFile::remove(layout));
        QVERIFY(QDir(bazy()).mkdir(QStringLiteral("1.txt")));
        {
            app::Brivna brivna;
            QVERIFY(brivna.LoadStoredLayout());
            preview::korrect().setText(3, QStringLiteral("1000"));  // field 2 moved up by its slider
            settings::nastroiki().setValue(11, QStringLiteral("Сейітов С.С."));
            QVERIFY(!brivna.SaveStoredLayout());
        }
        QStringList done = DesignLayout(SchoolValues());
        done[2] = QStringLiteral("1000");
        done[84] = QStringLiteral("Сейітов С.С.");
        QCOMPARE(ReadBytes(beside), Lines(done));

        // Mended by hand: the layout file back as it was, a day older than the file beside
        // it, or an hour newer.
        QVERIFY(QDir(bazy()).rmdir(QStringLiteral("1.txt")));
        // OwnLayout put back as the mended 1.txt.
        QVERIFY(WriteBytes(layout, Lines(OwnLayout())));
        {
            QFile file(layout);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Set relative to the file beside, one hour later or one day earlier, so which file is
            // newer never rests on how fast the test runs.
            const QDateTime besideTime = QFileInfo(beside).lastModified();
            QVERIFY(file.setFileTime(mendedNewer ? besideTime.addSecs(3600) : besideTime.addDays(-1),
                                     QFileDevice::FileModificationTime));
        }
        // Formatted as the notice shows times, and read after they were set, so they match what
        // the next start sees.
        const QString layoutTime = QFileInfo(layout).lastModified().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        const QString besideTime = QFileInfo(beside).lastModified().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        DestroyWindows();
        app::Brivna next;
        QVERIFY(!next.LoadStoredLayout());
        // The notice names the file taken first with its time, then the other with its own.
        const QString taken = mendedNewer ? QStringLiteral("\"P1\" (изменён %1; \"Pnew\" изменён %2)")
                                          : QStringLiteral("\"Pnew\" (изменён %2; \"P1\" изменён %1)");
        QCOMPARE(next.startUpNotice(),
                 noticeText(QStringLiteral("Рядом с файлом \"P1\" лежит файл \"Pnew\", куда программа записывала "
                                           "расположение полей и настройки, пока \"P1\" не читался. Теперь читаются "
                                           "оба, и взят более новый: ") +
                            taken.arg(layoutTime, besideTime) +
                            QStringLiteral(".\nПри закрытии программы расположение полей и настройки будут записаны "
                                           "в файл \"P1\", а файл \"Pnew\" будет удалён.")));
        // Field 2's Y and value 11 must come from the newer file: OwnLayout or the work done
        // beside it.
        const QStringList kept = mendedNewer ? OwnLayout() : done;
        QCOMPARE(preview::printVied().fieldTop(2), kept[2].toDouble());
        QCOMPARE(settings::nastroiki().value(11), kept[84]);
        QVERIFY(!next.SaveStoredLayout());
        QCOMPARE(next.shutDownNotice(), QString());
        // The close writes the kept values into 1.txt and removes 1-new.txt, so a third start has
        // nothing to tell.
        QCOMPARE(ReadBytes(layout), Lines(kept));
        QVERIFY(!QFileInfo::exists(beside));

        DestroyWindows();
        app::Brivna third;
        QVERIFY(!third.LoadStoredLayout());
        QCOMPARE(third.startUpNotice(), QString());
    }

    // The settings window's close that cannot write its file says where the values are
    // kept: the file the program's close writes, beside the layout file where that could
    // not be read.
    void failedSettingsCloseNamesTheFileTheProgramWrites_data() {
        // keptIn is where the failed settings close says the values stay: 1.txt when it was read,
        // 1-new.txt when it is a folder.
        QTest::addColumn<bool>("layoutReadable");
        QTest::addColumn<QString>("keptIn");
        QTest::newRow("the layout file read") << true << "P1";
        QTest::newRow("the layout file a folder") << false << "Pnew";
    }
    void failedSettingsCloseNamesTheFileTheProgramWrites() {
        QFETCH(bool, layoutReadable);
        QFETCH(QString, keptIn);
        layDown(Lines(WithSchoolValues(LaidDownLines(), SchoolValues())));
        if (!layoutReadable) {
            QVERIFY(QFile::remove(bazy(QStringLiteral("1.txt"))));
            QVERIFY(QDir(bazy()).mkdir(QStringLiteral("1.txt")));
        }
        app::Brivna brivna;
        // The load returns an error exactly when the layout file is a folder.
        QCOMPARE(!brivna.LoadStoredLayout(), layoutReadable);
        settings::nastroiki().setValue(1, QStringLiteral("Гимназия №3"));
        // The settings file, read at start-up, is then replaced by a folder: no file to write.
        QVERIFY(QFile::remove(bazy(QStringLiteral("9.txt"))));
        QVERIFY(QDir(bazy()).mkdir(QStringLiteral("9.txt")));
        QString told = QStringLiteral("<no message box>");
        // close opens a modal message box and waits in its event loop; this zero-delay timer fires
        // inside that loop, takes the box text and closes it so the test can go on. With no box
        // up, told keeps its placeholder and the compare below fails showing it.
        QTimer::singleShot(0, [&told] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                told = box->text();
                box->close();
            }
        });
        settings::nastroiki().close();
        QCOMPARE(told, noticeText(QStringLiteral("Не удалось сохранить настройки:\n"
                                                 "Файл \"P9\": не удалось открыть файл для записи (на месте файла — "
                                                 "папка)\n"
                                                 "Введённые значения остаются в силе: программа работает с ними "
                                                 "дальше, но, пока файл настроек не удастся записать, они хранятся "
                                                 "только в \"%1\", который записывается при закрытии программы.")
                                      .arg(keptIn)));
        // Deletes the closed window now, so the save runs with no settings window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!brivna.SaveStoredLayout());
        const QString kept = keptIn == "P1" ? bazy(QStringLiteral("1.txt")) : bazy(QStringLiteral("1-new.txt"));
        QCOMPARE(common::SplitStoredLines(ReadBytes(kept))[74], QStringLiteral("Гимназия №3"));
    }

    // The user opens the settings window again after its file was lost: it shows the
    // values the program holds, and says why.
    void reopenedSettingsWindowShowsTheHeldValues() {
        layDown(Lines(WithSchoolValues(LaidDownLines(), SchoolValues())));
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
        // Closed and deleted, so the reopen below builds a new window and has to read 9.txt, which
        // is then gone.
        settings::nastroiki().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(QFile::remove(bazy(QStringLiteral("9.txt"))));
        QString told = QStringLiteral("<no message box>");
        QTimer::singleShot(0, [&told] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                told = box->text();
                box->close();
            }
        });
        settings::OpenSettingsWindow();
        QCOMPARE(told, QStringLiteral("Файл \"%1\": файл не найден\n"
                                      "Настройки взяты те, что программа хранит с последнего закрытия окна настроек.")
                           .arg(bazy(QStringLiteral("9.txt"))));
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(settings::nastroiki().value(n), SchoolValues()[n - 1]);
        QVERIFY(!brivna.SaveStoredLayout());
        // The missing file was told when the window came back, so the close adds nothing.
        QCOMPARE(brivna.shutDownNotice(), QString());  // told once, when the window came back
        QCOMPARE(ReadBytes(bazy(QStringLiteral("1.txt"))), Lines(WithSchoolValues(LaidDownLines(), SchoolValues())));
    }

    // Values longer than a text box takes by default (32,767 characters), from the
    // layout file and from the settings file.
    void longValuesAreKeptWhole_data() {
        // line is the 1-based layout line; for settings-file rows, line - 75 is its index among
        // 9.txt's lines.
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("fromSettingsFile");
        QTest::newRow("school name, layout file") << 75 << false;
        QTest::newRow("Kazakh class teacher, layout file") << 90 << false;
        QTest::newRow("school name, settings file") << 75 << true;
        QTest::newRow("director, settings file") << 85 << true;
    }
    void longValuesAreKeptWhole() {
        QFETCH(int, line);
        QFETCH(bool, fromSettingsFile);
        // 40,004 characters, past the 32,767 default.
        const QString longValue = QString(40000, QChar(u'ж')) + QStringLiteral(" end");
        QStringList layout = LaidDownLines();
        if (!fromSettingsFile)
            layout[line - 1] = longValue;
        layDown(Lines(layout));
        QStringList settingsLines = common::SplitStoredLines(LaidDown("9.txt"));
        if (fromSettingsFile) {
            settingsLines[line - 75] = longValue;
            QVERIFY(WriteBytes(bazy(QStringLiteral("9.txt")), Lines(settingsLines)));
        }
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
        // With the window deleted, the save takes its values from 9.txt rather than from the
        // window.
        if (fromSettingsFile)
            delete &settings::nastroiki();  // closed earlier: the exit reads the settings file
        QVERIFY(!brivna.SaveStoredLayout());
        QStringList expected = layout;
        expected[line - 1] = longValue;
        QCOMPARE(ReadBytes(bazy(QStringLiteral("1.txt"))), Lines(expected));
        if (fromSettingsFile)
            return;
        // Closing writes 9.txt, and the value at index line - 75 must come out whole there too.
        settings::nastroiki().close();  // the settings file takes the value whole as well
        QCOMPARE(common::SplitStoredLines(ReadBytes(bazy(QStringLiteral("9.txt"))))[line - 75], longValue);
    }
};

// Makes main, which builds the QApplication the widget tests need and runs every test slot in
// turn.
QTEST_MAIN(StoredLayoutTest)
#include "tst_stored_layout.moc"
