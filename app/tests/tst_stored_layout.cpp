#include "app/Brivna.h"

#include "common/FieldTable.h"
#include "common/Paths.h"
#include "common/StoredText.h"
#include "preview/Korrect.h"
#include "preview/PrintVied.h"
#include "settings/Nastroiki.h"
#include "tests/support/ProgramFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

QByteArray LaidDown(const char* name) { return ReadBytes(QStringLiteral(LAID_DOWN_BAZY "/") + QLatin1String(name)); }

QByteArray Lines(const QStringList& values) { return *common::JoinStoredLines(values); }

QStringList LaidDownLines() { return common::SplitStoredLines(LaidDown("1.txt")); }

void DestroyWindows() {
    settings::ForgetHeldSettings();  // each test is a new run
    if (settings::NastroikiExists())
        delete &settings::nastroiki();
    if (preview::PrintViedExists())
        delete &preview::printVied();
}

}  // namespace

class StoredLayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mFolder;

    QString bazy(const QString& name = {}) const { return mFolder->filePath(QStringLiteral("Bazy/") + name); }

    // A program folder with the laid-down files, changed by the test as it needs.
    void layDown(const QByteArray& layout, bool withSettings = true) {
        QVERIFY(QDir(mFolder->path()).mkpath(QStringLiteral("Bazy")));
        QVERIFY(WriteBytes(bazy(QStringLiteral("1.txt")), layout));
        if (withSettings)
            QVERIFY(WriteBytes(bazy(QStringLiteral("9.txt")), LaidDown("9.txt")));
    }

private slots:
    void init() {
        DestroyWindows();
        mFolder = std::make_unique<QTemporaryDir>();
        common::SetProgramFolder(mFolder->path());
        QDir::setCurrent(mFolder->path());
    }
    void cleanup() { DestroyWindows(); }

    void writesBackWhatItRead_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("written");
        const QByteArray laid = LaidDown("1.txt");
        QTest::newRow("laid-down file") << laid << laid;
        QTest::newRow("all values empty") << Lines(QStringList(94, QString())) << Lines(QStringList(94, QString()));
        QTest::newRow("line 95 is dropped") << laid + "extra\r\n" << laid;
        QTest::newRow("94th line gets its CR LF") << laid.left(laid.size() - 2) << laid;
        QStringList kazakh = LaidDownLines();
        kazakh[76] = QStringLiteral("Қазақстан Республикасы");
        kazakh[86] = QStringLiteral("Әбдіғұлұлы Ө.Ү.");
        kazakh[70] = QStringLiteral("spare ");
        QTest::newRow("kazakh letters and spare slots") << Lines(kazakh) << Lines(kazakh);
    }
    void writesBackWhatItRead() {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, written);
        layDown(stored);
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
        QVERIFY(!brivna.SaveStoredLayout());
        QCOMPARE(ReadBytes(bazy(QStringLiteral("1.txt"))), written);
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

    void missingSettingsFileGivesTheDesignTexts() {
        layDown(LaidDown("1.txt"), false);
        settings::Nastroiki& window = settings::nastroiki();
        const QStringList expected{"",
                                   "",
                                   "",
                                   "",
                                   "5 (отлично)",
                                   "4 (хорошо)",
                                   "3 (удовлетв)",
                                   "5 (үздік)",
                                   "4 (жақсы)",
                                   "3 (қанағат)",
                                   "",
                                   "",
                                   "",
                                   "",
                                   "",
                                   ""};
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
        lines[12] = QStringLiteral("1234567890123456789012345678901");  // field 7 Y, 31 digits
        lines[13] = QStringLiteral("32212254345");                      // field 7 X
        lines[72] = QStringLiteral("-50");                              // field 37 Y
        lines[73] = QStringLiteral("20000");                            // field 37 X
        lines[90] = QStringLiteral("8101");                             // field 36 Y
        lines[70] = QStringLiteral("spare, never a position");
        layDown(Lines(lines));
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
        const preview::PrintVied& page = preview::printVied();
        QCOMPARE(page.fieldTop(1), 480.0);  // the design box of field 1
        QCOMPARE(page.fieldLeft(1), 1440.0);
        QCOMPARE(page.fieldTop(7), 8100.0);
        QCOMPARE(page.fieldLeft(7), 10800.0);
        QCOMPARE(page.fieldTop(37), 0.0);
        QCOMPARE(page.fieldLeft(37), 10800.0);
        QCOMPARE(page.fieldTop(36), 8100.0);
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
        QVERIFY(!brivna.SaveStoredLayout());
        QCOMPARE(ReadBytes(bazy(QStringLiteral("1.txt"))), Lines(lines));
    }

    void usablePositionsAreNotTold() {
        layDown(LaidDown("1.txt"));
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
        QCOMPARE(brivna.startUpNotice(), QString());
    }

    void startUpFailures_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("line");
        QTest::newRow("no Bazy folder") << "nofolder" << 0;
        QTest::newRow("no layout file") << "nofile" << 0;
        QTest::newRow("empty file") << "empty" << 1;
        QTest::newRow("93 lines") << "short" << 94;
        QTest::newRow("layout file is a folder") << "folder" << 0;
    }
    void startUpFailures() {
        QFETCH(QString, setup);
        QFETCH(int, line);
        const QByteArray laid = LaidDown("1.txt");
        if (setup == "empty")
            layDown(QByteArray());
        else if (setup == "short")
            layDown(laid.left(laid.lastIndexOf("\r\n", laid.size() - 3) + 2));
        else if (setup == "nofile" || setup == "folder")
            layDown(QByteArray()), QFile::remove(bazy(QStringLiteral("1.txt")));
        if (setup == "folder")
            QVERIFY(QDir(bazy()).mkdir(QStringLiteral("1.txt")));
        const auto listing = [&] {
            QStringList all;
            for (const QString& name : QDir(bazy()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                all << name + QLatin1Char('=') + QString::fromLatin1(ReadBytes(bazy(name)).toHex());
            return all;
        };
        const QStringList before = listing();
        app::Brivna brivna;
        const auto error = brivna.LoadStoredLayout();
        QVERIFY(error);
        QCOMPARE(error->line, line);
        QVERIFY2(error->message().contains(QStringLiteral("1.txt")), qPrintable(error->message()));
        QVERIFY(!settings::NastroikiExists());
        QVERIFY(!preview::PrintViedExists());
        QCOMPARE(listing(), before);
    }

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
        QVERIFY(WriteBytes(bazy(QStringLiteral("3.txt")), "Old name\r\n"));
        const QByteArray settingsBefore = ReadBytes(bazy(QStringLiteral("9.txt")));
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
        settings::OpenSettingsWindow();
        settings::nastroiki().setValue(11, QStringLiteral("New director"));
        settings::nastroiki().setValue(1, QStringLiteral("Школа-гимназия №7"));
        QVERIFY(!brivna.SaveStoredLayout());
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
        QVERIFY(settings::NastroikiExists());
        QVERIFY(!settings::nastroiki().isVisible());
    }

    // The school's values as lines 75 to 90 of a layout file: none of them a design text.
    static QStringList SchoolValues() {
        return {
            QStringLiteral("Средняя школа №12"), QStringLiteral("города Павлодара"), QStringLiteral("№12 орта мектеп"),
            QStringLiteral("Павлодар қаласы"),   QStringLiteral("5 (отл.)"),         QStringLiteral("4 (хор.)"),
            QStringLiteral("3 (уд.)"),           QStringLiteral("5 (өте жақсы)"),    QStringLiteral("4 (жақсы)"),
            QStringLiteral("3 (орташа)"),        QStringLiteral("Ахметов А.А."),     QStringLiteral("Иванова И.И."),
            QStringLiteral("Петрова П.П."),      QStringLiteral("Ахметов А.А."),     QStringLiteral("Иванова И.И."),
            QStringLiteral("Петрова П.П.")};
    }
    static QStringList WithSchoolValues(QStringList lines, const QStringList& values) {
        for (int i = 0; i < 16; ++i)
            lines[74 + i] = values[i];
        return lines;
    }
    void spoilSettingsFile(const QString& how) {
        const QString path = bazy(QStringLiteral("9.txt"));
        QFile::remove(path);
        if (how == "short")
            QVERIFY(WriteBytes(path, "only\r\nfive\r\nlines\r\nof\r\nit\r\n"));
        else if (how == "folder")
            QVERIFY(QDir(bazy()).mkdir(QStringLiteral("9.txt")));
    }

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
            settings::nastroiki().close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!settings::NastroikiExists());
            expected[84] = QStringLiteral("Сейітов С.С.");
            spoilSettingsFile(how);
        }
        QVERIFY(!brivna.SaveStoredLayout());
        QCOMPARE(ReadBytes(bazy(QStringLiteral("1.txt"))), Lines(expected));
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
        app::Brivna next;
        QVERIFY(!next.LoadStoredLayout());
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(settings::nastroiki().value(n), expected[74 + n - 1]);
    }

    // The user opens the settings window again after its file was lost: it shows the
    // values the program holds, and says why.
    void reopenedSettingsWindowShowsTheHeldValues() {
        layDown(Lines(WithSchoolValues(LaidDownLines(), SchoolValues())));
        app::Brivna brivna;
        QVERIFY(!brivna.LoadStoredLayout());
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
        QCOMPARE(brivna.shutDownNotice(), QString());  // told once, when the window came back
        QCOMPARE(ReadBytes(bazy(QStringLiteral("1.txt"))), Lines(WithSchoolValues(LaidDownLines(), SchoolValues())));
    }

    // Values longer than a text box takes by default (32,767 characters), from the
    // layout file and from the settings file.
    void longValuesAreKeptWhole_data() {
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
        if (fromSettingsFile)
            delete &settings::nastroiki();  // closed earlier: the exit reads the settings file
        QVERIFY(!brivna.SaveStoredLayout());
        QStringList expected = layout;
        expected[line - 1] = longValue;
        QCOMPARE(ReadBytes(bazy(QStringLiteral("1.txt"))), Lines(expected));
        if (fromSettingsFile)
            return;
        settings::nastroiki().close();  // the settings file takes the value whole as well
        QCOMPARE(common::SplitStoredLines(ReadBytes(bazy(QStringLiteral("9.txt"))))[line - 75], longValue);
    }
};

QTEST_MAIN(StoredLayoutTest)
#include "tst_stored_layout.moc"
