// The settings window through its own controls and files: a temporary program folder
// holding "Bazy/9.txt" and a separate working folder holding the name lists.

#include "settings/Nastroiki.h"
#include "settings/tests/PasteAndDrop.h"

#include "common/Paths.h"
#include "common/StoredFiles.h"
#include "common/StoredText.h"
#include "tests/support/ProgramFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

using settings::Nastroiki;
using settings::nastroiki;
using settings::NastroikiExists;
using testpaste::Deliver;
using testpaste::Delivery;
using testpaste::kDeliveries;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

// Names as stored: KZ-1048, each line ended by CR LF.
QByteArray Lines(const QStringList& names) {
    QByteArray bytes;
    for (const QString& name : names)
        bytes += common::EncodeKz1048(name).value() + "\r\n";
    return bytes;
}

// Types text as key presses carrying it, one character (code point) at a time, as a
// keyboard layout that has the letter would.
void Type(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() ? 2 : 1;
        const QString character = text.mid(i, length);
        i += length - 1;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, character);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, character);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items.append(box.itemText(i));
    return items;
}

// Answers every message box that comes up while it lives and keeps its text, so that a
// test never hangs on one; `whileShown` runs while each is on the screen.
class MessageCatcher {
public:
    explicit MessageCatcher(std::function<void()> whileShown = {}) {
        QObject::connect(&mTimer, &QTimer::timeout, [this, whileShown] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                mTexts.append(box->text());
                if (whileShown)
                    whileShown();
                box->close();
            }
        });
        mTimer.start(10);
    }
    const QStringList& texts() const { return mTexts; }

private:
    QStringList mTexts;
    QTimer mTimer;  // after mTexts: stopped before the texts go
};

// A file made immutable, as `chattr +i` leaves it: not even root may replace it.
bool SetImmutable(const QString& path, bool immutable) {
    QProcess chattr;
    chattr.start(QStringLiteral("chattr"), {immutable ? QStringLiteral("+i") : QStringLiteral("-i"), path});
    return chattr.waitForFinished(10000) && chattr.exitStatus() == QProcess::NormalExit && chattr.exitCode() == 0;
}

}  // namespace

class TestSettings : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> mRoot;
    QString mSavedCurrent;

    QString programBazy(const QString& name = {}) const {
        return mRoot->filePath(QStringLiteral("program/Bazy/") + name);
    }
    QString workingBazy(const QString& name = {}) const { return mRoot->filePath(QStringLiteral("work/Bazy/") + name); }
    QString listFile(int box) const { return workingBazy(QStringLiteral("%1.txt").arg(box + 2)); }

    // As the user closes it with its close box; the window is gone afterwards.
    static void closeByUser() {
        QVERIFY(NastroikiExists());
        nastroiki().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!NastroikiExists());
    }

    static QLineEdit& editOf(const QString& boxName) {
        QWidget* box = nastroiki().findChild<QWidget*>(boxName);
        if (auto* combo = qobject_cast<QComboBox*>(box))
            return *combo->lineEdit();
        return *qobject_cast<QLineEdit*>(box);
    }

private slots:
    void init() {
        mRoot = std::make_unique<QTemporaryDir>();
        QVERIFY(mRoot->isValid());
        QVERIFY(QDir(mRoot->path()).mkpath(QStringLiteral("program/Bazy")));
        QVERIFY(QDir(mRoot->path()).mkpath(QStringLiteral("work/Bazy")));
        common::SetProgramFolder(mRoot->filePath(QStringLiteral("program")));
        mSavedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(mRoot->filePath(QStringLiteral("work"))));
    }
    void cleanup() {
        SetImmutable(programBazy("9.txt"), false);  // however the test ended
        if (NastroikiExists())
            delete &nastroiki();         // as at program end: no save
        settings::ForgetHeldSettings();  // each test is a new run
        common::ForgetStoredFileReads();
        QDir::setCurrent(mSavedCurrent);
        mRoot.reset();
    }

    void theDesign() {
        Nastroiki& window = nastroiki();
        QVERIFY(!window.isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("Настройки текста"));
        const double dpi = window.screen()->logicalDotsPerInch();
        QCOMPARE(window.size(), QSize(qRound(12150 * dpi / 1440), qRound(4575 * dpi / 1440)));
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(!(window.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(window.findChild<QLineEdit*>("Text4")->geometry().topLeft(),
                 QPoint(qRound(120 * dpi / 1440), qRound(2040 * dpi / 1440)));
        QCOMPARE(window.findChild<QComboBox*>("Combo6")->geometry().topLeft(),
                 QPoint(qRound(8280 * dpi / 1440), qRound(3000 * dpi / 1440)));
        QCOMPARE(window.findChild<QLabel*>("Label13")->text(),
                 QStringLiteral("Установить если не поддерживается Казахский язык"));
        QVERIFY(window.findChild<QLabel*>("Image1"));
        QVERIFY(window.findChild<QWidget*>("Line8"));

        // Tab runs Text1 to Text10, then Combo1 to Combo6.
        QStringList order;
        QWidget* w = window.findChild<QWidget*>("Text1");
        for (int i = 0; i < 16; ++i, w = w->nextInFocusChain()) {
            while (!w->objectName().startsWith("Text") && !w->objectName().startsWith("Combo"))
                w = w->nextInFocusChain();
            order << w->objectName();
        }
        QStringList expected;
        for (int i = 1; i <= 10; ++i)
            expected << QStringLiteral("Text%1").arg(i);
        for (int i = 1; i <= 6; ++i)
            expected << QStringLiteral("Combo%1").arg(i);
        QCOMPARE(order, expected);
    }

    // The stored list, the name in the box, the list written; each row on another of the
    // six boxes, while the other five, left empty, keep their files untouched.
    void nameListUpdate_data() {
        QTest::addColumn<int>("box");
        QTest::addColumn<QByteArray>("stored");  // "<missing>": no file
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QStringList>("shown");  // the drop-down's items afterwards
        QTest::newRow("new name") << 1 << QByteArray("A\r\nB\r\nC\r\n") << "D" << QByteArray("A\r\nB\r\nC\r\nD\r\n")
                                  << QStringList{"A", "B", "C", "D"};
        QTest::newRow("first name") << 2 << QByteArray("A\r\nB\r\nC\r\n") << "A" << QByteArray("A\r\nB\r\nC\r\n")
                                    << QStringList{"A", "B", "C"};
        QTest::newRow("first name, other case")
            << 3 << QByteArray("A\r\nB\r\nC\r\n") << "a" << QByteArray("A\r\nB\r\nC\r\n") << QStringList{"A", "B", "C"};
        QTest::newRow("middle name") << 4 << QByteArray("A\r\nB\r\nC\r\n") << "B" << QByteArray("A\r\nC\r\nB\r\n")
                                     << QStringList{"A", "B", "C"};
        QTest::newRow("middle name, other case")
            << 5 << QByteArray("A\r\nB\r\nC\r\n") << "b" << QByteArray("A\r\nC\r\nb\r\n") << QStringList{"A", "b", "C"};
        QTest::newRow("last name") << 6 << QByteArray("A\r\nB\r\nC\r\n") << "C" << QByteArray("A\r\nB\r\nC\r\n")
                                   << QStringList{"A", "B", "C"};
        QTest::newRow("last name, other case")
            << 1 << QByteArray("A\r\nB\r\nC\r\n") << "c" << QByteArray("A\r\nB\r\nc\r\n") << QStringList{"A", "B", "c"};
        QTest::newRow("four names") << 2 << QByteArray("A\r\nB\r\nC\r\nD\r\n") << "b"
                                    << QByteArray("A\r\nC\r\nD\r\nb\r\n") << QStringList{"A", "b", "C", "D"};
        QTest::newRow("no file") << 3 << QByteArray("<missing>") << "A" << QByteArray("A\r\n") << QStringList{"A"};
        QTest::newRow("empty file") << 4 << QByteArray() << "A" << QByteArray("A\r\n") << QStringList{"A"};
        QTest::newRow("hand-edited repeats") << 5 << QByteArray("A\r\nB\r\nA\r\nb\r\nC\r\n") << "D"
                                             << QByteArray("A\r\nb\r\nC\r\nD\r\n") << QStringList{"A", "b", "C", "D"};
        QTest::newRow("hand-edited, first name") << 6 << QByteArray("A\r\nB\r\nC\r\nB\r\n") << "A"
                                                 << QByteArray("A\r\nC\r\nB\r\n") << QStringList{"A", "B", "C"};
        QTest::newRow("last line without CR LF")
            << 1 << QByteArray("A\r\nB") << "C" << QByteArray("A\r\nB\r\nC\r\n") << QStringList{"A", "B", "C"};
        QTest::newRow("empty entries stay") << 2 << QByteArray("A\r\n\r\nB\r\n\r\n") << "b"
                                            << QByteArray("A\r\n\r\n\r\nb\r\n") << QStringList{"", "", "A", "b"};
        QTest::newRow("Kazakh, other case")
            << 6 << Lines({"Әлиев Ә.", "Нұрланова Ү."}) << "нұрланова ү." << Lines({"Әлиев Ә.", "нұрланова ү."})
            << QStringList{"Әлиев Ә.", "нұрланова ү."};
        QTest::newRow("Russian, first name")
            << 1 << Lines({"Иванов И.И.", "Петров П."}) << "ИВАНОВ И.И." << Lines({"Иванов И.И.", "Петров П."})
            << QStringList{"Иванов И.И.", "Петров П."};
    }
    void nameListUpdate() {
        QFETCH(int, box);
        QFETCH(QByteArray, stored);
        QFETCH(QString, name);
        QFETCH(QByteArray, written);
        QFETCH(QStringList, shown);
        QByteArray others[7];
        for (int k = 1; k <= 6; ++k) {
            others[k] = k == box ? stored : QStringLiteral("Other %1\r\nzeta\r\nAlpha\r\n").arg(k).toLatin1();
            if (others[k] != "<missing>")
                QVERIFY(WriteBytes(listFile(k), others[k]));
        }

        Nastroiki& window = nastroiki();
        QCOMPARE(window.combo(box).currentText(), QString());  // no settings file: empty
        Type(window.combo(box).lineEdit(), name);
        QCOMPARE(window.value(10 + box), name);
        closeByUser();

        for (int k = 1; k <= 6; ++k)
            QCOMPARE(ReadBytes(listFile(k)), k == box ? written : others[k]);

        // Reopened: the list in file order, the drop-down sorted, the box's text from the
        // settings file.
        Nastroiki& reopened = nastroiki();
        const QStringList names = common::SplitStoredLines(written);
        QCOMPARE(reopened.list(box), names);
        QCOMPARE(Items(reopened.combo(box)), shown);
        QCOMPARE(reopened.combo(box).currentText(), name);
    }

    // Each signatory box lists its names in the order of the Kazakh alphabet, Ё after Е
    // and each Kazakh letter after its nearest Russian one, letter case ignored.
    void signatoryBoxesInAlphabeticalOrder() {
        const QStringList stored{"Яков Я.", "Ұлан Ұ.", "Кенже К.", "ёлкин Ё.", "Әсел Ә.",  "Ғали Ғ.",
                                 "Ушақ У.", "Іле І.",  "Алма А.",  "Гүл Г.",   "Еркін Е.", "Smith J."};
        for (int box = 1; box <= 6; ++box)
            QVERIFY(WriteBytes(listFile(box), Lines(stored)));
        const QStringList alphabetical{"Алма А.",  "Әсел Ә.", "Гүл Г.",  "Ғали Ғ.", "Еркін Е.", "ёлкин Ё.",
                                       "Кенже К.", "Ушақ У.", "Ұлан Ұ.", "Іле І.",  "Яков Я.",  "Smith J."};
        for (int box = 1; box <= 6; ++box)
            QCOMPARE(Items(nastroiki().combo(box)), alphabetical);
    }

    void closeWritesTheSettingsFile() {
        Nastroiki& window = nastroiki();
        Type(&window.text(1), QStringLiteral("Школа-гимназия №7"));
        Type(&window.text(3), QStringLiteral("№7 мектеп-гимназиясы"));
        window.text(4).setText(QString());
        Type(window.combo(4).lineEdit(), QStringLiteral("Қасымова Ғ."));
        Type(window.combo(1).lineEdit(), QStringLiteral("Сидоров С."));
        closeByUser();

        // The 16 lines as KZ-1048 bytes (hex), each ended by CR LF.
        const char* const hexLines[16] = {
            "d8eaeeebe02de3e8ecede0e7e8ff20b937",  // Школа-гимназия №7
            "",
            "b93720ece5eaf2e5ef2de3e8ecede0e7e8fff1fb",  // №7 мектеп-гимназиясы
            "",
            "352028eef2ebe8f7edee29",    // 5 (отлично)
            "342028f5eef0eef8ee29",      // 4 (хорошо)
            "332028f3e4eee2ebe5f2e229",  // 3 (удовлетв)
            "352028bfe7e4b3ea29",        // 5 (үздік)
            "342028e6e09df1fb29",        // 4 (жақсы)
            "3320289de0ede0bae0f229",    // 3 (қанағат)
            "d1e8e4eef0eee220d12e",      // Сидоров С.
            "",
            "",
            "8de0f1fbeceee2e020aa2e",  // Қасымова Ғ.
            "",
            "",
        };
        QByteArray expected;
        for (const char* hex : hexLines)
            expected += QByteArray::fromHex(hex) + "\r\n";
        QCOMPARE(ReadBytes(programBazy("9.txt")), expected);
        QVERIFY(!QFile::exists(workingBazy("9.txt")));
        QCOMPARE(ReadBytes(listFile(1)), Lines({"Сидоров С."}));
        QCOMPARE(ReadBytes(listFile(4)), Lines({"Қасымова Ғ."}));
        for (int k : {2, 3, 5, 6})
            QVERIFY(!QFile::exists(listFile(k)));  // empty boxes write no list

        Nastroiki& reopened = nastroiki();
        const QStringList values{"Школа-гимназия №7",
                                 "",
                                 "№7 мектеп-гимназиясы",
                                 "",
                                 "5 (отлично)",
                                 "4 (хорошо)",
                                 "3 (удовлетв)",
                                 "5 (үздік)",
                                 "4 (жақсы)",
                                 "3 (қанағат)",
                                 "Сидоров С.",
                                 "",
                                 "",
                                 "Қасымова Ғ.",
                                 "",
                                 ""};
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(reopened.value(n), values[n - 1]);
    }

    void programEndSavesNothing() {
        QVERIFY(WriteBytes(listFile(1), "A\r\n"));
        nastroiki().setValue(1, QStringLiteral("typed"));
        nastroiki().setValue(11, QStringLiteral("B"));
        delete &nastroiki();
        QVERIFY(!QFile::exists(programBazy("9.txt")));
        QCOMPARE(ReadBytes(listFile(1)), QByteArray("A\r\n"));
    }

    // A file that cannot be written is named in the one message; the close still
    // happens, the other files are written and the stored file keeps its bytes.
    void writeFailures_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("settings file is a folder") << "9" << QStringList{"9.txt"};
        QTest::newRow("one list file is a folder") << "list2" << QStringList{"4.txt"};
        QTest::newRow("no Bazy in the working folder") << "nobazy" << QStringList{"3.txt", "4.txt", "5.txt"};
    }
    void writeFailures() {
        QFETCH(QString, setup);
        QFETCH(QStringList, named);
        QVERIFY(WriteBytes(listFile(1), "Old\r\n"));
        Nastroiki& window = nastroiki();
        for (int k = 1; k <= 3; ++k)
            window.setValue(10 + k, QStringLiteral("Name %1").arg(k));
        if (setup == "9")
            QVERIFY(QDir().mkpath(programBazy("9.txt")));
        else if (setup == "list2")
            QVERIFY(QDir().mkpath(listFile(2)));
        else
            QVERIFY(QDir(workingBazy()).removeRecursively());

        MessageCatcher catcher;
        closeByUser();
        QCOMPARE(catcher.texts().size(), 1);
        const QString message = catcher.texts().first();
        for (const QString& file : named)
            QVERIFY2(message.contains(file), qPrintable(message));
        QCOMPARE(message.count(QStringLiteral("Файл")), named.size());

        if (setup != "9")
            QVERIFY(ReadBytes(programBazy("9.txt")).startsWith("\r\n\r\n\r\n\r\n"));
        if (setup != "nobazy") {
            QCOMPARE(ReadBytes(listFile(1)), QByteArray("Old\r\nName 1\r\n"));
            QCOMPARE(ReadBytes(listFile(3)), QByteArray("Name 3\r\n"));
        }
        if (setup != "list2" && setup != "nobazy")
            QCOMPARE(ReadBytes(listFile(2)), QByteArray("Name 2\r\n"));
    }

    // A list file or a settings file that is there but cannot be read (over 16 MB) is never
    // written over: the close writes beside it and says so, the window created again
    // reads from there, and once the file can be read again (made small by hand, older
    // than the file beside it) a close puts everything back into it and the other goes.
    void filesThatCannotBeReadAreWrittenBeside() {
        QVERIFY(WriteBytes(listFile(1), "Old\r\n"));
        for (const QString& path : {listFile(1), programBazy("9.txt")}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize((16 << 20) + 1));  // sparse, after its first line
        }
        nastroiki().setValue(1, QStringLiteral("Школа №7"));
        nastroiki().setValue(11, QStringLiteral("New"));
        MessageCatcher catcher;
        closeByUser();
        QCOMPARE(catcher.texts(),
                 QStringList{
                     QStringLiteral("Файл \"%1\" не читается, и программа его не перезаписала: настройки записаны в "
                                    "файл \"%2\". Пока \"%1\" не читается, программа берёт их оттуда; когда его снова "
                                    "можно будет прочитать, программа возьмёт более новый из двух файлов.\n"
                                    "Файл \"%3\" не читается, и программа его не перезаписала: список имён записан в "
                                    "файл \"%4\". Пока \"%3\" не читается, программа берёт его оттуда; когда его снова "
                                    "можно будет прочитать, программа соединит оба списка.")
                         .arg(programBazy("9.txt"), programBazy("9-new.txt"), listFile(1), workingBazy("3-new.txt"))});
        QCOMPARE(QFileInfo(listFile(1)).size(), (16 << 20) + 1);
        QCOMPARE(QFileInfo(programBazy("9.txt")).size(), (16 << 20) + 1);
        QCOMPARE(ReadBytes(workingBazy("3-new.txt")), QByteArray("New\r\n"));
        QCOMPARE(ReadBytes(programBazy("9-new.txt")),
                 Lines({"Школа №7", "", "", "", "5 (отлично)", "4 (хорошо)", "3 (удовлетв)", "5 (үздік)", "4 (жақсы)",
                        "3 (қанағат)", "New", "", "", "", "", ""}));

        // Created again from the files beside them; the user was told so at the close.
        settings::OpenSettingsWindow();
        QCOMPARE(nastroiki().value(1), QStringLiteral("Школа №7"));
        QCOMPARE(Items(nastroiki().combo(1)), QStringList{"New"});
        closeByUser();
        QCOMPARE(catcher.texts().size(), 1);

        // Mended by hand, with their times as before the files beside them were written.
        QVERIFY(WriteBytes(listFile(1), "Old\r\n"));
        QVERIFY(WriteBytes(programBazy("9.txt"), Lines(QStringList(16, QStringLiteral("old")))));
        for (const QString& path : {listFile(1), programBazy("9.txt")}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        }
        settings::OpenSettingsWindow();
        QCOMPARE(nastroiki().value(1), QStringLiteral("Школа №7"));
        QCOMPARE(Items(nastroiki().combo(1)), QStringList({"New", "Old"}));
        QCOMPARE(catcher.texts().size(), 2);
        QCOMPARE(catcher.texts()[1],
                 QStringLiteral("Рядом с файлом \"%3\" лежит файл \"%4\", куда программа записывала список имён, "
                                "пока \"%3\" не читался. Теперь читаются оба, и в списке имена из обоих.\n"
                                "При закрытии окна настроек список имён будет записан в файл \"%3\", а файл \"%4\" "
                                "будет удалён.\n\n"
                                "Рядом с файлом \"%1\" лежит файл \"%2\", куда программа записывала настройки, пока "
                                "\"%1\" не читался. Теперь читаются оба, и взят более новый: \"%2\" (изменён %5; "
                                "\"%1\" изменён %6).\n"
                                "При закрытии окна настроек настройки будут записаны в файл \"%1\", а файл \"%2\" "
                                "будет удалён.")
                     .arg(programBazy("9.txt"), programBazy("9-new.txt"), listFile(1), workingBazy("3-new.txt"),
                          QFileInfo(programBazy("9-new.txt")).lastModified().toString("dd.MM.yyyy HH:mm:ss"),
                          QFileInfo(programBazy("9.txt")).lastModified().toString("dd.MM.yyyy HH:mm:ss")));
        // The director's box emptied: the names go back into their file all the same.
        nastroiki().setValue(11, QString());
        closeByUser();
        QCOMPARE(catcher.texts().size(), 2);
        QCOMPARE(ReadBytes(listFile(1)), QByteArray("Old\r\nNew\r\n"));
        QCOMPARE(ReadBytes(programBazy("9.txt")),
                 Lines({"Школа №7", "", "", "", "5 (отлично)", "4 (хорошо)", "3 (удовлетв)", "5 (үздік)", "4 (жақсы)",
                        "3 (қанағат)", "", "", "", "", "", ""}));
        QVERIFY(!QFileInfo::exists(workingBazy("3-new.txt")));
        QVERIFY(!QFileInfo::exists(programBazy("9-new.txt")));
    }

    // Typed or pasted, a character KZ-1048 cannot hold changes nothing; every Kazakh letter goes in.
    void boxesTakeOnlyStorableText_data() {
        QTest::addColumn<QString>("box");
        for (const char* box : {"Text1", "Text10", "Combo1", "Combo6"})
            QTest::newRow(box) << box;
    }
    void boxesTakeOnlyStorableText() {
        QFETCH(QString, box);
        QLineEdit& edit = editOf(box);
        edit.setText(QStringLiteral("Аб"));
        edit.setFocus();
        edit.end(false);
        Type(&edit, QStringLiteral("中é😀ß"));
        QCOMPARE(edit.text(), QStringLiteral("Аб"));

        QGuiApplication::clipboard()->setText(QStringLiteral("вг€中"));
        edit.paste();
        QCOMPARE(edit.text(), QStringLiteral("Аб"));
        QGuiApplication::clipboard()->setText(QStringLiteral("line\r\nbreak 中"));
        edit.paste();
        QCOMPARE(edit.text(), QStringLiteral("Аб"));

        const QString kazakh = QStringLiteral("ӘәҒғҚқҢңӨөҰұҮүҺһІі");
        Type(&edit, kazakh);
        QGuiApplication::clipboard()->setText(QStringLiteral(" №5 «Ёлка» – €"));
        edit.paste();
        QCOMPARE(edit.text(), QStringLiteral("Аб") + kazakh + QStringLiteral(" №5 «Ёлка» – €"));
    }

    // Text copied from a table or a document goes in as the stored files can hold it: the
    // line end that ends the pasted or dropped text is dropped, a break or a tab at the
    // start or the end of the box's text goes, every other one becomes a blank; the
    // Unicode hyphens and dashes KZ-1048 lacks become its own, invisible marks go, and
    // decomposed letters are put together. The cursor stands after what went in, and the
    // close stores the KZ-1048 bytes (hex) of what the box shows. A character KZ-1048
    // lacks still refuses the whole of it.
    void arrivingTextIsMended_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("cursorAfter");
        QTest::addColumn<QByteArray>("stored");
        const auto row = [](const char* name, const char* box, const char* before, int cursor, const QString& pasted,
                            const char* after, int cursorAfter, const char* storedHex) {
            QTest::newRow(name) << box << QString::fromUtf8(before) << cursor << pasted << QString::fromUtf8(after)
                                << cursorAfter << QByteArray::fromHex(storedHex);
        };
        row("cell with LF", "Text1", "", 0, u"Школа №7\n"_qs, "Школа №7", 8, "d8eaeeebe020b937");
        row("cell with CR LF", "Combo1", "", 0, u"Иванов И.И.\r\n"_qs, "Иванов И.И.", 11, "c8e2e0edeee220c82ec82e");
        row("Kazakh name with CR", "Combo6", "", 0, u"Қасымова Ғ.\r"_qs, "Қасымова Ғ.", 11, "8de0f1fbeceee2e020aa2e");
        row("two line ends", "Text10", "", 0, u"3 (қанағат)\r\n\r\n"_qs, "3 (қанағат)", 11, "3320289de0ede0bae0f229");
        row("into the middle", "Text3", "№7 гимназиясы", 3, u"мектеп-\n"_qs, "№7 мектеп-гимназиясы", 10,
            "b93720ece5eaf2e5ef2de3e8ecede0e7e8fff1fb");
        row("break inside", "Text2", "", 0, u"г. Алматы\r\nул. Абая, 1\r\n"_qs, "г. Алматы ул. Абая, 1", 21,
            "e32e20c0ebece0f2fb20f3eb2e20c0e1e0ff2c2031");
        row("two breaks inside", "Combo3", "", 0, u"Петров\n\nП."_qs, "Петров  П.", 10, "cfe5f2f0eee22020cf2e");
        row("break at the start of the paste", "Combo4", "Ә", 1, u"\nлиев"_qs, "Ә лиев", 6, "a320ebe8e5e2");
        row("only a line end", "Text5", "5 (отл.)", 8, u"\r\n"_qs, "5 (отл.)", 8, "352028eef2eb2e29");
        row("break at the start of the text", "Text8", "", 0, u"\n5 (үздік)"_qs, "5 (үздік)", 9, "352028bfe7e4b3ea29");
        row("line and paragraph separators", "Text4", "", 0, u"№7 мектеп\u2028Алматы\u2029"_qs, "№7 мектеп Алматы", 16,
            "b93720ece5eaf2e5ef20c0ebece0f2fb");
        row("tab between cells", "Text7", "", 0, u"3\t(удовлетв)"_qs, "3 (удовлетв)", 12, "332028f3e4eee2ebe5f2e229");
        row("tabs and breaks at the ends", "Combo2", "", 0, u"\t\r\nПетрова П.П.\t\r\n"_qs, "Петрова П.П.", 12,
            "cfe5f2f0eee2e020cf2ecf2e");
        row("tab before the text in the box", "Combo5", "Ким", 0, u"\t"_qs, "Ким", 0, "cae8ec");
        // Blanks the user puts in stay where they are, also before a line end.
        row("blanks pasted", "Text9", "", 0, u" 4 (жақсы) \n"_qs, " 4 (жақсы) ", 11, "20342028e6e09df1fb2920");
        row("decomposed Й", "Text6", "", 0, u"И\u0306олдасбеков"_qs, "Йолдасбеков", 11, "c9eeebe4e0f1e1e5eaeee2");
        row("decomposed ё into the middle", "Combo5", "Иванов И.", 7, u"Пе\u0308тр "_qs, "Иванов Пётр И.", 12,
            "c8e2e0edeee220cfb8f2f020c82e");
        row("a breve after the И in the box", "Text1", "Школа И", 7, u"\u0306"_qs, "Школа Й", 7, "d8eaeeebe020c9");
        row("Unicode hyphens", "Combo1", "", 0, u"Мұқанова\u2011Сейфуллина Ә.\u2010"_qs, "Мұқанова-Сейфуллина Ә.-", 23,
            "cca29de0edeee2e02dd1e5e9f4f3ebebe8ede020a32e2d");
        row("figure dash", "Text5", "", 0, u"5 \u2012 отлично"_qs, "5 – отлично", 11, "35209620eef2ebe8f7edee");
        row("minus sign", "Text6", "4", 1, u" \u2212 хорошо"_qs, "4 – хорошо", 10, "34209620f5eef0eef8ee");
        row("en and em dashes as they are", "Text3", "", 0, u"№7 мектеп – гимназия — Алматы"_qs,
            "№7 мектеп – гимназия — Алматы", 29, "b93720ece5eaf2e5ef209620e3e8ecede0e7e8ff209720c0ebece0f2fb");
        row("zero-width space and marks", "Combo4", "", 0, u"\uFEFFҚасымова\u200B Ғ.\u200E"_qs, "Қасымова Ғ.", 11,
            "8de0f1fbeceee2e020aa2e");
        row("joiners and direction marks inside", "Text2", "г. ", 3,
            u"Ал\u200Dма\u200Cты\u200F\u202A\u2066\u2069\u202C\u2060"_qs, "г. Алматы", 9, "e32e20c0ebece0f2fb");
        row("no-break spaces as they are", "Text1", "", 0, u"Школа\u00A0№\u00A07"_qs, "Школа\u00A0№\u00A07", 9,
            "d8eaeeebe0a0b9a037");
        row("letter KZ-1048 lacks", "Combo2", "Сидоров", 7, u" С.中\n"_qs, "Сидоров", 7, "d1e8e4eef0eee2");
        row("mended, with a sign KZ-1048 lacks", "Combo3", "Ким", 3, u"\u200B ₸\n"_qs, "Ким", 3, "cae8ec");
        row("decomposed letter KZ-1048 lacks", "Text7", "3", 1, u" e\u0301"_qs, "3", 1, "33");
    }
    void arrivingTextIsMended() {
        QFETCH(QString, box);
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        QFETCH(int, cursorAfter);
        QFETCH(QByteArray, stored);
        settings::OpenSettingsWindow();
        QLineEdit& edit = editOf(box);
        for (const Delivery how : kDeliveries) {
            edit.setText(before);
            edit.setFocus();
            edit.setCursorPosition(cursor);
            Deliver(edit, pasted, how);
            QVERIFY2(edit.text() == after,
                     qPrintable(testpaste::NameOf(how) + QStringLiteral(" gave \"") + edit.text() + '"'));
            QVERIFY2(
                edit.cursorPosition() == cursorAfter,
                qPrintable(testpaste::NameOf(how) + QStringLiteral(": the cursor at %1").arg(edit.cursorPosition())));
        }
        // It is stored as shown, on its own line, and in the box's name list.
        closeByUser();
        const int value = box.startsWith(QStringLiteral("Text")) ? box.mid(4).toInt() : 10 + box.mid(5).toInt();
        QCOMPARE(testsupport::StoredLines(ReadBytes(programBazy("9.txt"))).value(value - 1), stored);
        if (value > 10)
            QCOMPARE(ReadBytes(listFile(value - 10)), stored + "\r\n");
        QCOMPARE(editOf(box).text(), after);
    }

    // A text refused for a character KZ-1048 lacks, typed, pasted or dropped, is told at
    // the box in a tool tip that names the character; no message box comes up, and the
    // box keeps its text and its cursor.
    void refusalIsToldAtTheBox_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("told");
        using testpaste::UnstorableNotice;
        QTest::newRow("tenge sign") << "Text5" << u"5 (отлично)"_qs << u" 5000 ₸"_qs << u"₸"_qs
                                    << UnstorableNotice(u"₸"_qs, "20B8");
        QTest::newRow("after letters it holds")
            << "Combo1" << u"Ли"_qs << u" Сяо中"_qs << u"中"_qs << UnstorableNotice(u"中"_qs, "4E2D");
        QTest::newRow("outside the 16-bit range")
            << "Combo6" << u"Әлиев Ә."_qs << u"😀"_qs << u"😀"_qs << UnstorableNotice(u"😀"_qs, "1F600");
        // A stress mark over a Cyrillic letter has no composed form: the mark alone is named.
        QTest::newRow("stress mark") << "Text3" << u"Се"_qs << u"\u0301ит"_qs << u"\u0301"_qs
                                     << UnstorableNotice(u"\u25CC\u0301"_qs, "0301");
        QTest::newRow("accent composing with the letter before")
            << "Text4" << u"Rene"_qs << u"\u0301"_qs << u"\u0301"_qs << UnstorableNotice(u"é"_qs, "00E9");
    }
    void refusalIsToldAtTheBox() {
        QFETCH(QString, box);
        QFETCH(QString, before);
        QFETCH(QString, pasted);
        QFETCH(QString, typed);
        QFETCH(QString, told);
        settings::OpenSettingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&nastroiki()));
        QLineEdit& edit = editOf(box);
        for (int way = 0; way <= int(kDeliveries.size()); ++way) {
            const bool typing = way == int(kDeliveries.size());
            const QString how = typing ? QStringLiteral("typing") : testpaste::NameOf(kDeliveries[way]);
            edit.setText(before);
            edit.setFocus();
            edit.end(false);
            if (typing)
                Type(&edit, typed);
            else
                Deliver(edit, pasted, kDeliveries[way]);
            QVERIFY2(edit.text() == before, qPrintable(how + QStringLiteral(" gave \"") + edit.text() + '"'));
            QCOMPARE(edit.cursorPosition(), before.size());
            QTRY_VERIFY2(testpaste::ShownTip(), qPrintable(how + QStringLiteral(": no tool tip")));
            QCOMPARE(testpaste::ShownTip()->text(), told);
            QVERIFY2(testpaste::TipIsAt(edit), qPrintable(how));
            QVERIFY(!QApplication::activeModalWidget());
            testpaste::HideTip();
        }
    }

    // A close whose settings file cannot be replaced keeps what the user typed in effect:
    // the boxes show it while the message tells so, every window created again takes it
    // rather than the file's old values, and nobody is told again, until a close writes it.
    void failedCloseKeepsWhatWasTyped() {
        if (geteuid() != 0)
            QSKIP("chattr +i needs root");
        const QStringList old{"Школа №1", "",  "№1 мектеп", "", "5",         "4",       "3", "5",
                              "4",        "3", "Старый Д.", "", "Старый К.", "Ескі Д.", "",  ""};
        QVERIFY(WriteBytes(programBazy("9.txt"), Lines(old)));
        settings::SettingsRecord held;
        std::copy(old.begin(), old.end(), held.begin());
        settings::HoldSettings(held);  // as start-up holds the layout file's values
        settings::OpenSettingsWindow();
        Nastroiki& window = nastroiki();
        const QStringList typed{
            "Школа-гимназия №7", "", "№7 мектеп-гимназиясы", "", "5",       "4", "3", "5", "4", "3", "Сидоров С.",
            "Петрова П.",        "", "Қасымова Ғ.",          "", "Әлиев Ә."};
        for (int n = 1; n <= 16; ++n)
            window.setValue(n, typed[n - 1]);
        QVERIFY(SetImmutable(programBazy("9.txt"), true));

        QStringList shownDuringMessage;
        MessageCatcher catcher([&] {
            for (int n = 1; n <= 16; ++n)
                shownDuringMessage << window.value(n);
        });
        closeByUser();
        QCOMPARE(catcher.texts().size(), 1);
        const QString message = catcher.texts().first();
        QVERIFY2(message.contains(programBazy("9.txt")), qPrintable(message));
        QVERIFY2(message.contains(mRoot->filePath(QStringLiteral("program/Bazy/1.txt"))), qPrintable(message));
        QCOMPARE(shownDuringMessage, typed);
        QCOMPARE(ReadBytes(programBazy("9.txt")), Lines(old));
        // The lists are files of their own and took the names.
        QCOMPARE(ReadBytes(listFile(1)), Lines({"Сидоров С."}));

        // Created again hidden, as a pupil's pick or the program's close creates it; then
        // shown again by the settings button: the typed values, and no second message.
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(nastroiki().value(n), typed[n - 1]);
        QVERIFY(!nastroiki().isVisible());
        delete &nastroiki();
        settings::OpenSettingsWindow();
        QVERIFY(nastroiki().isVisible());
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(nastroiki().value(n), typed[n - 1]);
        QCOMPARE(catcher.texts().size(), 1);

        // Once the file can be written, a close writes it and the file is read again.
        QVERIFY(SetImmutable(programBazy("9.txt"), false));
        nastroiki().setValue(2, QStringLiteral("ул. Абая, 1"));
        closeByUser();
        QCOMPARE(catcher.texts().size(), 1);
        QStringList written = typed;
        written[1] = QStringLiteral("ул. Абая, 1");
        QCOMPARE(ReadBytes(programBazy("9.txt")), Lines(written));
        QVERIFY(WriteBytes(programBazy("9.txt"), Lines(old)));
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(nastroiki().value(n), old[n - 1]);
    }

    // The installer found on the program search path starts and is not waited for.
    void installerStartsDetached() {
        QTemporaryDir bin;
        const QString started = bin.filePath("started");
        const QString finished = bin.filePath("finished");
        const QString script = bin.filePath("setup.exe");
        QVERIFY(WriteBytes(
            script, QStringLiteral("#!/bin/sh\ntouch '%1'\nsleep 5\ntouch '%2'\n").arg(started, finished).toUtf8()));
        QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);

        settings::OpenSettingsWindow();
        QVERIFY(nastroiki().isVisible());
        MessageCatcher catcher;
        auto* image1 = nastroiki().findChild<QLabel*>("Image1");
        QTest::mouseClick(image1, Qt::LeftButton, {}, image1->rect().center());
        QVERIFY(!QFile::exists(finished));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 4000);
        QVERIFY(!QFile::exists(finished));
        qputenv("PATH", path);
        QVERIFY(catcher.texts().isEmpty());
        QVERIFY(nastroiki().isVisible());
    }

    void installerThatCannotStart_data() {
        QTest::addColumn<bool>("present");
        QTest::newRow("not on the path") << false;
        QTest::newRow("not executable") << true;
    }
    void installerThatCannotStart() {
        QFETCH(bool, present);
        QTemporaryDir bin;
        if (present)
            QVERIFY(WriteBytes(bin.filePath("setup.exe"), "#!/bin/sh\n"));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toLocal8Bit());

        settings::OpenSettingsWindow();
        nastroiki().setValue(1, QStringLiteral("kept"));
        MessageCatcher catcher;
        auto* image1 = nastroiki().findChild<QLabel*>("Image1");
        QTest::mouseClick(image1, Qt::LeftButton, {}, image1->rect().center());
        qputenv("PATH", path);
        QCOMPARE(catcher.texts().size(), 1);
        QVERIFY2(catcher.texts().first().contains("setup.exe"), qPrintable(catcher.texts().first()));
        QVERIFY(nastroiki().isVisible());
        QCOMPARE(nastroiki().value(1), QStringLiteral("kept"));
        QVERIFY(!QFile::exists(programBazy("9.txt")));
    }

    // A touch after the user's close, before Qt has deleted the closed window, builds a
    // new hidden one and runs its load: it shows what the close saved.
    void touchBetweenCloseAndDeletion() {
        settings::OpenSettingsWindow();
        QPointer<Nastroiki> closed = &nastroiki();
        editOf("Text1").setText(QStringLiteral("Школа №7"));
        closed->close();
        QVERIFY(!closed.isNull());
        QVERIFY(!NastroikiExists());

        Nastroiki& fresh = nastroiki();
        QVERIFY(&fresh != closed.data());
        QVERIFY(fresh.isHidden());
        QCOMPARE(fresh.value(1), QStringLiteral("Школа №7"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(closed.isNull());
        QCOMPARE(&nastroiki(), &fresh);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
