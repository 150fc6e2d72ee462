// What a save leaves on disk when it cannot finish: the real program in a real X server,
// each save started by a user's close of its window (the main window writes the layout
// file, the settings window the settings file and the six name lists, the text format
// window the text format file). A disk that fills up while the program runs must leave
// the old files whole and tell the user; a program killed during a save must leave every
// file either as it was or as the save meant it, never cut short.

#include "common/StoredText.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/WholeProgramTest.h"
#include "tests/support/XSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>

using testsupport::ProgramFolder;
using testsupport::ReadBytes;
using testsupport::WriteBytes;
using testsupport::XSession;

namespace {

using Files = QMap<QString, QByteArray>;  // Bazy file name -> bytes

QByteArray Stored(const QStringList& lines) { return common::JoinStoredLines(lines).value(); }

// The window whose close makes the save.
enum class Saver { Layout, Settings, TextFormat };

QStringList SavedFiles(Saver saver) {
    switch (saver) {
        case Saver::Layout:
            return {"1.txt"};
        case Saver::Settings:
            return {"9.txt", "3.txt", "4.txt", "5.txt", "6.txt", "7.txt", "8.txt"};
        case Saver::TextFormat:
            return {"2.txt"};
    }
    return {};
}

using testsupport::ButtonCentre;
const QPoint kPreviewButton = ButtonCentre(12120, 120);   // main window
const QPoint kSettingsButton = ButtonCentre(12720, 120);  // main window
const QPoint kFormatButton = ButtonCentre(720, 120);      // preview window

// The program running in its folder. SIGXFSZ is ignored from the start, so that a file
// size limit set later fails the write with EFBIG, as a full disk fails it, instead of
// killing the process.
struct Program : testsupport::RunningProgram {
    Program(const XSession& x, const ProgramFolder& folder)
        : RunningProgram(x, folder, [] { std::signal(SIGXFSZ, SIG_IGN); }) {}
};

const QString kMainTitle = QStringLiteral("Brivna");
const QString kPreviewTitle = QStringLiteral("Предварительный просмотр");

QString SaverTitle(Saver saver) {
    switch (saver) {
        case Saver::Layout:
            return kMainTitle;
        case Saver::Settings:
            return QStringLiteral("Настройки текста");
        case Saver::TextFormat:
            return QStringLiteral("Настройка теста");
    }
    return {};
}

// Brings up the window whose close saves; its id, or empty when it did not appear.
QString OpenSaver(const Program& program, Saver saver) {
    const QString main = program.waitForWindow(kMainTitle);
    if (main.isEmpty() || saver == Saver::Layout)
        return main;
    if (saver == Saver::Settings) {
        if (!program.click(main, kSettingsButton))
            return {};
    } else {
        if (!program.click(main, kPreviewButton))
            return {};
        const QString preview = program.waitForWindow(kPreviewTitle);
        if (preview.isEmpty() || !program.click(preview, kFormatButton))
            return {};
    }
    return program.waitForWindow(SaverTitle(saver));
}

QStringList BazyFiles(const ProgramFolder& folder) {
    return QDir(folder.bazy(QString())).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// What a save killed before its rename leaves in Bazy: the new file under the temporary
// name its replacement gave it ("1.txt.aBcDeF").
QStringList Leftovers(const ProgramFolder& folder) {
    static const QRegularExpression temporary(QStringLiteral("^[0-9](-new)?\\.txt\\.[A-Za-z0-9]{6}$"));
    return BazyFiles(folder).filter(temporary);
}

Files ReadFiles(const ProgramFolder& folder, const QStringList& names) {
    Files files;
    for (const QString& name : names)
        files[name] = ReadBytes(folder.bazy(name));
    return files;
}

// When the program is killed: a while after the save's first write into Bazy, at the
// moment the new layout file takes its name, or a while after the close request.
enum class KillAt { AfterFirstWrite, FinalNameAppears, AfterClose };

// How much of the new file fits on the disk.
enum class Room { None, Half, AllButLastByte };

}  // namespace

Q_DECLARE_METATYPE(Saver)
Q_DECLARE_METATYPE(KillAt)
Q_DECLARE_METATYPE(Room)

class FailedSavesTest : public testsupport::WholeProgramTest {
    Q_OBJECT

public:
    FailedSavesTest() : WholeProgramTest(std::chrono::seconds(BRIVNA_ROW_SECONDS)) {}

private:
    Files mLaidDown;

    std::unique_ptr<ProgramFolder> newFolder() const {
        return std::make_unique<ProgramFolder>(QStringLiteral(BRIVNA_BINARY), QStringLiteral(LAID_DOWN_BAZY));
    }

    // Files every close rewrites differently from how they stand: a layout file with a
    // line too many (the close writes back exactly 94) whose settings differ from the
    // settings file, and whose spare slots 71 and 72 are `spareSlotLength` long; a
    // name list for each signatory that lacks the name in its box; a text format file
    // with a line too many.
    Files oldFiles(qsizetype spareSlotLength) const {
        QStringList layout = common::SplitStoredLines(mLaidDown["1.txt"]);
        if (spareSlotLength > 0) {
            layout[70] = QString(spareSlotLength, QLatin1Char('x'));
            layout[71] = QString(spareSlotLength, QLatin1Char('y'));
        }
        layout[74] = QStringLiteral("Средняя школа № 7");
        for (int box = 1; box <= 6; ++box)
            layout[83 + box] = QStringLiteral("Подписант %1").arg(box);
        Files files;
        files["1.txt"] = Stored(layout) + "line 95\r\n";
        for (int box = 1; box <= 6; ++box)
            files[QStringLiteral("%1.txt").arg(box + 2)] = Stored({QStringLiteral("Прежний %1").arg(box)});
        files["2.txt"] = mLaidDown["2.txt"] + "line 4\r\n";
        files["9.txt"] = mLaidDown["9.txt"];
        return files;
    }

    static void lay(const ProgramFolder& folder, const Files& files) {
        for (auto it = files.begin(); it != files.end(); ++it)
            QVERIFY(WriteBytes(folder.bazy(it.key()), it.value()));
    }

    // What an undisturbed close of the saver writes, learned once per kind of old files.
    QMap<QString, Files> mSaved;
    Files savedFiles(Saver saver, qsizetype spareSlotLength) {
        const QString key = QStringLiteral("%1/%2").arg(int(saver)).arg(spareSlotLength);
        if (mSaved.contains(key))
            return mSaved[key];
        auto folder = newFolder();
        if (!folder->ready())
            return {};
        lay(*folder, oldFiles(spareSlotLength));
        Program program(*mX, *folder);
        const QString window = OpenSaver(program, saver);
        if (window.isEmpty())
            return {};
        if (!program.requestClose(window))
            return {};
        if (saver == Saver::Layout) {
            if (program.waitForEnd() != 0)
                return {};
        } else if (!program.waitUntilClosed(window)) {
            return {};
        }
        return mSaved[key] = ReadFiles(*folder, SavedFiles(saver));
    }

    void prepare() override {
        for (const QString& name : {"1.txt", "2.txt", "9.txt"})
            mLaidDown[name] = ReadBytes(QStringLiteral(LAID_DOWN_BAZY "/") + name);
        QCOMPARE(common::SplitStoredLines(mLaidDown["1.txt"]).size(), 94);
    }

private slots:
    void diskFullWhileClosingKeepsTheOldFilesAndTellsTheUser_data() {
        QTest::addColumn<Saver>("saver");
        QTest::addColumn<Room>("room");
        const QList<QPair<Saver, QString>> savers{
            {Saver::Layout, "layout"}, {Saver::Settings, "settings"}, {Saver::TextFormat, "text format"}};
        for (const auto& [saver, name] : savers) {
            QTest::newRow(qPrintable(name + ", no room")) << saver << Room::None;
            QTest::newRow(qPrintable(name + ", half the file")) << saver << Room::Half;
            QTest::newRow(qPrintable(name + ", all but the last byte")) << saver << Room::AllButLastByte;
        }
    }
    void diskFullWhileClosingKeepsTheOldFilesAndTellsTheUser() {
        QFETCH(Saver, saver);
        QFETCH(Room, room);
        const Files old = oldFiles(0);
        const Files saved = savedFiles(saver, 0);
        QVERIFY2(!saved.isEmpty(), "an undisturbed close did not save");
        qsizetype smallest = std::numeric_limits<qsizetype>::max();
        for (const QString& name : SavedFiles(saver)) {
            QVERIFY2(saved[name] != old[name], qPrintable(name + " would not change"));
            smallest = std::min(smallest, saved[name].size());
        }
        // Bytes a file may take from then on; every file the close writes needs more.
        const qint64 bytes = room == Room::None ? 0 : room == Room::Half ? smallest / 2 : smallest - 1;

        auto folder = newFolder();
        QVERIFY(folder->ready());
        lay(*folder, old);
        const QStringList filesBefore = BazyFiles(*folder);

        Program program(*mX, *folder);
        const QString window = OpenSaver(program, saver);
        QVERIFY2(!window.isEmpty(), "the window that saves did not appear");
        QVERIFY(program.limitFileSize(bytes));
        QVERIFY(program.requestClose(window));

        // The program waits on a message about the failed save; nothing has changed.
        const QString box = program.waitForWindow(SaverTitle(saver), Program::Dialog);
        QVERIFY2(!box.isEmpty(), "no message told the user that the save failed");
        QCOMPARE(program.process().state(), QProcess::Running);
        QCOMPARE(ReadFiles(*folder, old.keys()), old);
        QCOMPARE(BazyFiles(*folder), filesBefore);  // no half-written file left beside them

        // Closing cannot be refused: once the user has closed the message the window goes
        // (and with the main window, the program, whose status then tells of the failure),
        // still without a change on disk.
        QVERIFY(program.answerBox(box));
        if (saver == Saver::Layout)
            QCOMPARE(program.waitForEnd(), 1);
        else
            QVERIFY2(program.waitUntilClosed(window), "the window stayed after the message");
        QCOMPARE(ReadFiles(*folder, old.keys()), old);
        QCOMPARE(BazyFiles(*folder), filesBefore);
    }

    void killedWhileClosingLeavesEachFileOldOrNew_data() {
        QTest::addColumn<Saver>("saver");
        QTest::addColumn<KillAt>("at");
        QTest::addColumn<int>("delayMs");
        const QList<QPair<Saver, QString>> savers{
            {Saver::Layout, "layout"}, {Saver::Settings, "settings"}, {Saver::TextFormat, "text format"}};
        for (const auto& [saver, name] : savers) {
            for (const int ms : {0, 1, 3, 10, 30})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 ms after the first write").arg(name).arg(ms)))
                    << saver << KillAt::AfterFirstWrite << ms;
            QTest::newRow(qPrintable(name + ", at once after the close")) << saver << KillAt::AfterClose << 0;
            QTest::newRow(qPrintable(name + ", a random moment after the close"))
                << saver << KillAt::AfterClose << int(QRandomGenerator::global()->bounded(400));
        }
        QTest::newRow("layout, as the file takes its name") << Saver::Layout << KillAt::FinalNameAppears << 0;
    }
    void killedWhileClosingLeavesEachFileOldOrNew() {
        QFETCH(Saver, saver);
        QFETCH(KillAt, at);
        QFETCH(int, delayMs);
        // The layout file is made about 8 MB long, so that its write lasts long enough to be hit.
        const qsizetype spare = saver == Saver::Layout ? 4 * 1024 * 1024 : 0;
        const Files old = oldFiles(spare);
        const Files saved = savedFiles(saver, spare);
        QVERIFY2(!saved.isEmpty(), "an undisturbed close did not save");
        auto folder = newFolder();
        QVERIFY(folder->ready());
        lay(*folder, old);

        Program program(*mX, *folder);
        const QString window = OpenSaver(program, saver);
        QVERIFY2(!window.isEmpty(), "the window that saves did not appear");

        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(inotify_add_watch(watch, QFile::encodeName(folder->bazy(QString())).constData(),
                                  IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_CLOSE_WRITE) >= 0);

        // The close request is sent without waiting for wmctrl, so the kill can come early.
        QVERIFY(mX->waitForManaged(window));
        QProcess closer;
        closer.setProcessEnvironment(mX->environment());
        closer.start(QStringLiteral("wmctrl"), {"-i", "-c", window});
        QVERIFY(closer.waitForStarted(10000));

        // Every event the save causes in Bazy, with its time after the close request.
        QString seen;
        QElapsedTimer sinceClose;
        sinceClose.start();
        if (at == KillAt::AfterClose) {
            QThread::msleep(static_cast<unsigned long>(delayMs));
        } else {
            bool hit = false;
            alignas(inotify_event) char buffer[4096];
            while (!hit && sinceClose.elapsed() < testsupport::kScreenTimeoutMs) {
                pollfd p{watch, POLLIN, 0};
                if (poll(&p, 1, 100) <= 0)
                    continue;
                const ssize_t n = read(watch, buffer, sizeof buffer);
                for (ssize_t off = 0; n > 0 && off < n && !hit;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + off);
                    const QString name = event->len ? QFile::decodeName(event->name) : QString();
                    seen += QStringLiteral(" %1:%2@%3ms").arg(name).arg(event->mask, 0, 16).arg(sinceClose.elapsed());
                    if (at == KillAt::AfterFirstWrite) {
                        hit = true;
                        if (delayMs > 0)
                            QThread::msleep(static_cast<unsigned long>(delayMs));
                    } else {
                        hit = name == QLatin1String("1.txt") && (event->mask & (IN_CREATE | IN_MOVED_TO));
                    }
                    if (hit)
                        ::kill(program.pid(), SIGKILL);
                    off += ssize_t(sizeof(inotify_event)) + event->len;
                }
            }
            QVERIFY2(hit, qPrintable("the save touched no file in Bazy:" + seen));
        }
        ::kill(program.pid(), SIGKILL);
        close(watch);
        program.process().waitForFinished(10000);
        closer.waitForFinished(10000);

        QStringList states;
        for (const QString& name : SavedFiles(saver)) {
            const QByteArray now = ReadBytes(folder->bazy(name));
            const char* state = now == old[name] ? "old" : now == saved[name] ? "new" : "neither";
            states << QStringLiteral("%1 %2").arg(name, QLatin1String(state));
            QVERIFY2(now == old[name] || now == saved[name],
                     qPrintable(name + " is neither the old nor the new file:" + seen));
        }
        qInfo("after the kill: %s;%s", qPrintable(states.join(QStringLiteral(", "))), qPrintable(seen));

        // The next start reads whichever files are there, and removes what the save left.
        Program next(*mX, *folder);
        const QString main = next.waitForWindow(kMainTitle);
        QVERIFY2(!main.isEmpty(), "the program did not start again");
        QVERIFY(next.requestClose(main));
        QCOMPARE(next.waitForEnd(), 0);
        QCOMPARE(Leftovers(*folder), QStringList());
    }

    // A save killed just before its new file takes the stored file's name (strace's fault
    // injection on the rename) leaves that file under its temporary name; the next start
    // removes it without a word, and nothing that only looks like one. A copy of the
    // program started while another runs on the same folder touches none of them.
    void aSaveKilledBeforeItsRenameLeavesNothingAfterTheNextStart_data() {
        QTest::addColumn<Saver>("saver");
        QTest::addColumn<QString>("name");  // the stored file whose rename is killed
        QTest::newRow("layout") << Saver::Layout << "1.txt";
        QTest::newRow("settings") << Saver::Settings << "9.txt";
    }
    void aSaveKilledBeforeItsRenameLeavesNothingAfterTheNextStart() {
        QFETCH(Saver, saver);
        QFETCH(QString, name);
        const Files old = oldFiles(0);
        const Files saved = savedFiles(saver, 0);
        QVERIFY2(!saved.isEmpty(), "an undisturbed close did not save");
        auto folder = newFolder();
        QVERIFY(folder->ready());
        lay(*folder, old);
        const QStringList lookAlikes{"1.txt.bak", "1.txt.ABCDEFG", "1.txt.AB-DEF", "notes.txt.abcdef"};
        for (const QString& lookAlike : lookAlikes)
            QVERIFY(WriteBytes(folder->bazy(lookAlike), "not the program's\r\n"));
        QVERIFY(QDir().mkpath(folder->bazy("9.txt.ABCDEF")));

        Program program(*mX, *folder);
        const QString window = OpenSaver(program, saver);
        QVERIFY2(!window.isEmpty(), "the window that saves did not appear");
        QVERIFY(program.waitUntilIdle());
        QProcess strace;
        strace.start(QStringLiteral("strace"),
                     {"-qq", "-f", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2", "-e",
                      "inject=rename,renameat,renameat2:signal=SIGKILL", "-p", QString::number(program.pid())});
        QVERIFY2(strace.waitForStarted(10000), "strace did not start");
        QVERIFY(mX->waitUntil(
            [&] {
                QFile status(QStringLiteral("/proc/%1/status").arg(program.pid()));
                return status.open(QIODevice::ReadOnly) && !status.readAll().contains("TracerPid:\t0\n");
            },
            QStringLiteral("strace to attach to the program")));
        QVERIFY(program.requestClose(window));
        QVERIFY(program.process().waitForFinished(testsupport::kScreenTimeoutMs));
        QCOMPARE(program.process().exitStatus(), QProcess::CrashExit);  // the kill at the rename
        QVERIFY(strace.waitForFinished(10000));

        const QStringList left = Leftovers(*folder);
        QCOMPARE(left.size(), 1);
        QVERIFY2(left[0].startsWith(name + '.'), qPrintable(left[0]));
        QCOMPARE(ReadBytes(folder->bazy(left[0])), saved[name]);
        QCOMPARE(ReadBytes(folder->bazy(name)), old[name]);

        Program next(*mX, *folder);
        const QString main = next.waitForWindow(kMainTitle);
        QVERIFY2(!main.isEmpty(), "the program did not start again");
        QVERIFY(next.waitUntilIdle());
        QVERIFY2(next.windowNow(kMainTitle, Program::Dialog, true).isEmpty(), "start-up told something");
        QCOMPARE(Leftovers(*folder), QStringList());
        QCOMPARE(ReadBytes(folder->bazy(name)), old[name]);

        // One laid down now, while this copy runs: a second copy ends at once and leaves it.
        QVERIFY(WriteBytes(folder->bazy("1.txt.HandLd"), "left by a running copy?\r\n"));
        Program second(*mX, *folder);
        QCOMPARE(second.waitForEnd(), 0);
        QCOMPARE(Leftovers(*folder), QStringList{"1.txt.HandLd"});

        QVERIFY(next.requestClose(main));
        QCOMPARE(next.waitForEnd(), 0);
        for (const QString& lookAlike : lookAlikes)
            QCOMPARE(ReadBytes(folder->bazy(lookAlike)), QByteArray("not the program's\r\n"));
        QVERIFY(QFileInfo(folder->bazy("9.txt.ABCDEF")).isDir());
    }
};

QTEST_GUILESS_MAIN(FailedSavesTest)
#include "tst_failed_saves.moc"
