// A start that finds its data folder taken by another user, on the real binary in a real
// X server. The other user takes the socket name or the flock first with a small program
// of the test's own (folder_taker), in each way any program could, or runs a copy of the
// program on the folder. The start shows no window: a message tells who holds the folder
// (process, user, command line, as far as the system lets this user see them) and what
// to do, and the program ends with status 1 without touching a file.

#include "tests/support/AnotherUser.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/WholeProgramTest.h"
#include "tests/support/XSession.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>

using testsupport::ReadBytes;
using testsupport::RunningProgram;

namespace {

const QString kTitle = QStringLiteral("Brivna");

constexpr uid_t kNobody = 65534;
constexpr uid_t kDaemon = 1;  // its group is 1 as well

struct ProgramFolder : testsupport::ProgramFolder {
    ProgramFolder() : testsupport::ProgramFolder(QStringLiteral(BRIVNA_BINARY), QStringLiteral(LAID_DOWN_BAZY)) {}
    QString bazyFolder() const { return path() + QStringLiteral("/Bazy"); }
};

// The name the program's lock takes for a folder: its device and inode in hexadecimal.
QString LockName(const QString& folder) {
    struct stat info {};
    if (stat(QFile::encodeName(folder).constData(), &info) != 0)
        return {};
    return QStringLiteral("brivna-bazy-%1-%2")
        .arg(static_cast<qulonglong>(info.st_dev), 0, 16)
        .arg(static_cast<qulonglong>(info.st_ino), 0, 16);
}

// The other user's program, which holds the lock from holds() until it is destroyed.
class Taker {
public:
    Taker(uid_t user, const QStringList& arguments) {
        mProcess.setProgram(QStringLiteral(FOLDER_TAKER));
        mProcess.setArguments(arguments);
        mProcess.setChildProcessModifier(
            [endsWithTheTest = testsupport::EndsWithThisProcess(), runAs = testsupport::AsUser(user)] {
                endsWithTheTest();
                runAs();
            });
        mProcess.start();
    }
    ~Taker() {
        mProcess.closeWriteChannel();
        if (!mProcess.waitForFinished(10000))
            mProcess.kill();
        mProcess.waitForFinished(10000);
    }
    Taker(const Taker&) = delete;
    Taker& operator=(const Taker&) = delete;

    bool holds() {
        return mProcess.waitForStarted(10000) && mProcess.waitForReadyRead(10000) &&
               mProcess.readAllStandardOutput() == "taken\n";
    }
    bool stillHolds() const { return mProcess.state() == QProcess::Running; }
    qint64 pid() const { return mProcess.processId(); }

private:
    QProcess mProcess;
};

// How the other user holds the folder.
enum class Taking { Bound, Listening, AnsweringAsACopy, Flocked, CopyOfTheProgram };

// The program's folder may be entered by all, so that another user can reach the data
// folder. Where the program runs as another user than root, the data folder belongs to
// that user, who may enter and write it but not list it (mode 0311).
void HandOver(const ProgramFolder& folder, uid_t user) {
    QVERIFY(chmod(QFile::encodeName(folder.path()).constData(), 0755) == 0);
    if (user == geteuid())
        return;
    const QString bazy = folder.bazyFolder();
    QVERIFY(chown(QFile::encodeName(bazy).constData(), user, user) == 0);
    for (const QString& name : QDir(bazy).entryList(QDir::Files))
        QVERIFY(chown(QFile::encodeName(folder.bazy(name)).constData(), user, user) == 0);
    QVERIFY(chmod(QFile::encodeName(bazy).constData(), 0311) == 0);
}

}  // namespace

Q_DECLARE_METATYPE(Taking)

class DataFolderTakenTest : public testsupport::WholeProgramTest {
    Q_OBJECT

public:
    DataFolderTakenTest() : WholeProgramTest(std::chrono::seconds(BRIVNA_ROW_SECONDS)) {}

private:
    void prepare() override {
        if (geteuid() != 0)
            QSKIP("the folder is taken by another user than the program's: the test needs root");
    }

    // The message's text as the user copies it: a click into it, then the keys.
    static QString CopiedText(const testsupport::XSession& x, const RunningProgram& program, const QString& box,
                              const QString& expected) {
        if (!program.click(box, QPoint(x.windowSize(box).width() / 2, 20)))
            return {};
        return x.copiedText(box, expected);
    }

private slots:
    // `holder` names the process as the message is to name it: {pid} and {command} stand
    // for the holder's process number and command line.
    void theMessageTellsWhoHoldsTheFolder_data() {
        QTest::addColumn<Taking>("taking");
        QTest::addColumn<uint>("takerUser");
        QTest::addColumn<uint>("programUser");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("whatToDo");
        QTest::addColumn<QStringList>("extraArguments");  // given to folder_taker after the others
        const QString nobodyProcess = QStringLiteral("процесс {pid} пользователя nobody, «{command}»");
        const QString askNobody = QStringLiteral(
            "Закройте ту программу или попросите пользователя nobody либо администратора компьютера её закрыть, "
            "затем запустите программу снова.");
        const QString askDaemon = QStringLiteral(
            "Закройте ту программу или попросите пользователя daemon либо администратора компьютера её закрыть, "
            "затем запустите программу снова.");
        QTest::newRow("the name bound by another user")
            << Taking::Bound << uint(kNobody) << 0U << nobodyProcess << askNobody << QStringList();
        QTest::newRow("the name listened on by another user, who never answers")
            << Taking::Listening << uint(kNobody) << 0U << nobodyProcess << askNobody << QStringList();
        QTest::newRow("another user's program answering as a copy would")
            << Taking::AnsweringAsACopy << uint(kNobody) << 0U << nobodyProcess << askNobody << QStringList();
        QTest::newRow("the folder flocked by another user")
            << Taking::Flocked << uint(kNobody) << 0U << nobodyProcess << askNobody << QStringList();
        // The holder's command line as it stands, no markup made of it, and a line break or
        // a change of writing direction in it shown as a blank.
        QTest::newRow("a command line with markup, a line break and a change of direction")
            << Taking::Bound << uint(kNobody) << 0U
            << QStringLiteral("процесс {pid} пользователя nobody, «{command} <b>bold</b> two lines  right»")
            << askNobody << QStringList{"<b>bold</b>", "two\nlines", QStringLiteral("\u202Eright")};
        // A user who may not see another's descriptors learns the process from the socket
        // where it listens, and only the user where it does not.
        QTest::newRow("a folder that cannot be listed, its name listened on by another user")
            << Taking::Listening << uint(kDaemon) << uint(kNobody)
            << QStringLiteral("процесс {pid} пользователя daemon, «{command}»") << askDaemon << QStringList();
        QTest::newRow("a folder that cannot be listed, its name bound by another user")
            << Taking::Bound << uint(kDaemon) << uint(kNobody)
            << QStringLiteral("программа пользователя daemon (номер её процесса узнать не удалось)") << askDaemon
            << QStringList();
        // Another user's process keeps to itself which executable it runs.
        QTest::newRow("a copy of the program that another user runs")
            << Taking::CopyOfTheProgram << 0U << uint(kNobody)
            << QStringLiteral("процесс {pid} пользователя root, «{command}»")
            << QStringLiteral(
                   "Закройте ту программу или попросите пользователя root либо администратора компьютера её закрыть, "
                   "затем запустите программу снова.")
            << QStringList();
    }
    void theMessageTellsWhoHoldsTheFolder() {
        QFETCH(Taking, taking);
        QFETCH(uint, takerUser);
        QFETCH(uint, programUser);
        QFETCH(QString, holder);
        QFETCH(QString, whatToDo);
        QFETCH(QStringList, extraArguments);
        ProgramFolder folder;
        QVERIFY(folder.ready());
        HandOver(folder, programUser);
        if (QTest::currentTestFailed())
            return;
        const QByteArray layout = ReadBytes(folder.bazy(QStringLiteral("1.txt")));
        const QStringList files = QDir(folder.bazyFolder()).entryList(QDir::Files);
        const QString name = LockName(folder.bazyFolder());
        QVERIFY(!name.isEmpty());

        QStringList arguments;
        switch (taking) {
            case Taking::Bound:
                arguments = QStringList{"bind", name};
                break;
            case Taking::Listening:
                arguments = QStringList{"listen", name};
                break;
            case Taking::AnsweringAsACopy:
                arguments = QStringList{"answer", name, name};
                break;
            case Taking::Flocked:
                arguments = QStringList{"flock", folder.bazyFolder()};
                break;
            case Taking::CopyOfTheProgram:
                break;
        }
        std::unique_ptr<Taker> taker;
        std::unique_ptr<RunningProgram> copy;
        qint64 holderPid = 0;
        QString holderCommand;
        if (taking == Taking::CopyOfTheProgram) {
            copy = std::make_unique<RunningProgram>(*mX, folder, testsupport::AsUser(takerUser));
            QVERIFY(!copy->waitForWindow(kTitle).isEmpty());
            holderPid = copy->pid();
            holderCommand = folder.binary();
        } else {
            taker = std::make_unique<Taker>(takerUser, arguments + extraArguments);
            QVERIFY2(taker->holds(), "the other user's program did not take the lock");
            holderPid = taker->pid();
            holderCommand = QStringLiteral(FOLDER_TAKER " ") + arguments.join(QLatin1Char(' '));
        }

        RunningProgram program(*mX, folder, testsupport::AsUser(programUser));
        const QString box = program.waitForWindow(kTitle, RunningProgram::Dialog);
        QVERIFY2(!box.isEmpty(), "no message told that the folder is taken");
        QVERIFY2(program.windowNow(kTitle, RunningProgram::Normal, true).isEmpty(), "the main window was made");
        const QString expected =
            QStringLiteral(
                "Программа не может начать работу.\nПапку \"%1\" уже заняла другая программа, и не удалось убедиться, "
                "что это копия этой программы, работающая с той же папкой: %2.\nПока папка занята, программа не "
                "начинает работу: две программы, которые пишут в одну папку, затирали бы файлы друг друга. %3")
                .arg(folder.bazyFolder(),
                     QString(holder)
                         .replace(QLatin1String("{pid}"), QString::number(holderPid))
                         .replace(QLatin1String("{command}"), holderCommand),
                     whatToDo);
        QCOMPARE(CopiedText(*mX, program, box, expected), expected);
        QVERIFY(program.answerBox(box));
        QCOMPARE(program.waitForEnd(), 1);

        if (taker)
            QVERIFY(taker->stillHolds());
        if (copy) {
            QCOMPARE(copy->process().state(), QProcess::Running);
            QVERIFY(copy->requestClose(copy->waitForWindow(kTitle)));
            QCOMPARE(copy->waitForEnd(), 0);
        }
        QCOMPARE(ReadBytes(folder.bazy(QStringLiteral("1.txt"))), layout);
        QCOMPARE(QDir(folder.bazyFolder()).entryList(QDir::Files), files);
    }
};

QTEST_GUILESS_MAIN(DataFolderTakenTest)
#include "tst_data_folder_taken.moc"
