// The desktop session ending while the program runs, on the real binary in a real X
// server: a signal (the session manager, logind and a shut-down send SIGTERM, a closed
// terminal SIGHUP, Ctrl+C SIGINT), the log-out of an X session manager, and the X server
// going away. Each saves "Bazy/1.txt" as the main window's close does, once; also where it
// comes while start-up shows a message over the main window. One that comes while the
// message of a file put back is up, before the main window exists, ends the program
// without writing a file.

#include "app/MainButtons.h"
#include "common/FieldTable.h"
#include "preview/PreviewButtons.h"
#include "tests/support/AnotherUser.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/WholeProgramTest.h"
#include "tests/support/XSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QTest>
#include <QThread>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ButtonCentre;
using testsupport::kScreenTimeoutMs;
using testsupport::ReadBytes;
using testsupport::StoredFile;
using testsupport::StoredLines;
using testsupport::XSession;

namespace {

const QPoint kHScroll1RightArrow(11655 / 15 - 6, (8280 + 255 / 2) / 15);      // preview window
const QPoint kSettingsText1 = testsupport::TwipsCentre(120, 600, 5775, 285);  // settings window
// The preview's readouts of the selected field's Y and X (Text2 at 9360, 7800 twips, Text3
// at 10440, 7800, each 975 x 285), in the window's pixels.
const QRect kReadouts(9360 / 15, 7800 / 15, (10440 + 975 - 9360) / 15, 285 / 15);

const QString kMainTitle = QStringLiteral("Brivna");
const QString kPreviewTitle = QStringLiteral("Предварительный просмотр");
const QString kSettingsTitle = QStringLiteral("Настройки текста");
const QString kFormatTitle = QStringLiteral("Настройка теста");

// A session manager of the X Session Management Protocol, enough for one client: it
// takes the client in, asks it to save for a log-out, and tells it to end.
class SessionManager {
public:
    SessionManager() {
        // ICE's own handler of a lost connection ends the process, and so would a write to
        // a client that has gone: here the test goes on.
        IceSetIOErrorHandler([](IceConn) {});
        std::signal(SIGPIPE, SIG_IGN);
        char error[256] = {};
        if (!SmsInitialize("brivna-test", "1.0", &SessionManager::newClient, this, &SessionManager::anyHost,
                           sizeof error, error) ||
            !IceListenForConnections(&mListenerCount, &mListeners, sizeof error, error))
            return;
        for (int i = 0; i < mListenerCount; ++i)
            IceSetHostBasedAuthProc(mListeners[i], &SessionManager::anyHost);
        char* ids = IceComposeNetworkIdList(mListenerCount, mListeners);
        mAddress = QString::fromLatin1(ids);
        std::free(ids);
    }
    ~SessionManager() {
        if (mIce)
            IceCloseConnection(mIce);
        if (mListeners)
            IceFreeListenObjs(mListenerCount, mListeners);
    }
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // The value of SESSION_MANAGER for the client.
    const QString& address() const { return mAddress; }
    bool registered() const { return mRegistered; }
    bool saveDone() const { return mSaveDone; }
    bool gone() const { return mGone; }

    // Answers the client until `done` holds or `timeoutMs` has passed.
    bool serve(const std::function<bool()>& done, int timeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            std::vector<pollfd> fds;
            for (int i = 0; i < mListenerCount; ++i)
                fds.push_back({IceGetListenConnectionNumber(mListeners[i]), POLLIN, 0});
            if (mIce)
                fds.push_back({IceConnectionNumber(mIce), POLLIN, 0});
            if (poll(fds.data(), fds.size(), 100) <= 0)
                continue;
            for (int i = 0; i < mListenerCount; ++i) {
                if (!(fds[i].revents & POLLIN) || mIce)
                    continue;
                IceAcceptStatus status;
                mIce = IceAcceptConnection(mListeners[i], &status);
            }
            if (mIce && fds.back().fd == IceConnectionNumber(mIce) && (fds.back().revents & (POLLIN | POLLHUP))) {
                if (IceProcessMessages(mIce, nullptr, nullptr) == IceProcessMessagesIOError) {
                    IceCloseConnection(mIce);
                    mIce = nullptr;
                    mGone = true;
                }
            }
        }
        return true;
    }
    // A log-out: save everything, the session ends, no questions to the user.
    void saveForLogOut() { SmsSaveYourself(mClient, SmSaveBoth, True, SmInteractStyleNone, False); }
    void die() { SmsDie(mClient); }

private:
    static Bool anyHost(char*) { return True; }
    static Status newClient(SmsConn connection, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks, char**) {
        auto* self = static_cast<SessionManager*>(data);
        self->mClient = connection;
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
                SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
                SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
                SmsGetPropertiesProcMask;
        callbacks->register_client = {&SessionManager::registerClient, self};
        callbacks->interact_request = {[](SmsConn c, SmPointer, int) { SmsInteract(c); }, self};
        callbacks->interact_done = {[](SmsConn, SmPointer, Bool) {}, self};
        callbacks->save_yourself_request = {[](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}, self};
        callbacks->save_yourself_phase2_request = {[](SmsConn c, SmPointer) { SmsSaveYourselfPhase2(c); }, self};
        callbacks->save_yourself_done = {
            [](SmsConn, SmPointer d, Bool) { static_cast<SessionManager*>(d)->mSaveDone = true; }, self};
        callbacks->close_connection = {[](SmsConn c, SmPointer d, int count, char** reasons) {
                                           SmFreeReasons(count, reasons);
                                           SmsCleanUp(c);
                                           static_cast<SessionManager*>(d)->mGone = true;
                                       },
                                       self};
        callbacks->set_properties = {[](SmsConn, SmPointer, int count, SmProp** properties) {
                                         for (int i = 0; i < count; ++i)
                                             SmFreeProperty(properties[i]);
                                         std::free(properties);
                                     },
                                     self};
        callbacks->delete_properties = {[](SmsConn, SmPointer, int count, char** names) {
                                            for (int i = 0; i < count; ++i)
                                                std::free(names[i]);
                                            std::free(names);
                                        },
                                        self};
        callbacks->get_properties = {[](SmsConn c, SmPointer) { SmsReturnProperties(c, 0, nullptr); }, self};
        return 1;
    }
    static Status registerClient(SmsConn connection, SmPointer data, char* previousId) {
        std::free(previousId);
        auto* self = static_cast<SessionManager*>(data);
        char* id = SmsGenerateClientID(connection);
        SmsRegisterClientReply(connection, id);
        std::free(id);
        self->mRegistered = true;
        return 1;
    }

    int mListenerCount = 0;
    IceListenObj* mListeners = nullptr;
    QString mAddress;
    IceConn mIce = nullptr;
    SmsConn mClient = nullptr;
    bool mRegistered = false;
    bool mSaveDone = false;
    bool mGone = false;
};

// The program as a whole-program test starts it here: SIGXFSZ ignored, so that a file
// size limit set later fails a write instead of ending the program. Its standard error is
// kept for the test to read.
struct Program : testsupport::RunningProgram {
    Program(const XSession& x, const testsupport::ProgramFolder& folder, const QStringList& environment = {})
        : RunningProgram(
              x, folder, [] { std::signal(SIGXFSZ, SIG_IGN); }, environment, testsupport::ProgramOutput::ErrorsKept) {}
};

struct ProgramFolder : testsupport::ProgramFolder {
    ProgramFolder() : testsupport::ProgramFolder(QStringLiteral(BRIVNA_BINARY), QStringLiteral(LAID_DOWN_BAZY)) {}
};

// Field 2, the surname, selected and moved three steps of 20 twips to the right with the
// preview's X slider: from 360, its laid-down X, to 420. No grade table is loaded, so the
// field shows no caption to turn red: each step shows in the readouts of the selected
// field's Y and X beneath the page, which change from what they showed before. The text
// format window is then opened: once it is up, the program has taken every click before it.
bool MoveSurnameField(const Program& program, const XSession& x, const QString& main) {
    if (!program.click(main, ButtonCentre(app::kMainButtons[app::kPreviewButton])))
        return false;
    const QString preview = program.waitForWindow(kPreviewTitle);
    if (preview.isEmpty())
        return false;
    const auto readouts = [&] {
        const QImage window = x.grab(preview);
        return window.isNull() ? QImage() : window.copy(kReadouts);
    };
    QImage shown = readouts();
    if (shown.isNull()) {
        testsupport::FailTest(QStringLiteral("the preview %1 could not be grabbed").arg(preview));
        return false;
    }
    const auto changed = [&] {
        const QImage now = readouts();
        if (now.isNull() || now == shown)
            return false;
        shown = now;
        return true;
    };
    const common::FieldSpec& surname = common::Field(2);
    if (!testsupport::ClickUntilShown(x, preview, testsupport::TwipsCentre(360, 960, surname.width, surname.height),
                                      changed, QStringLiteral("the surname's place in the readouts")))
        return false;
    for (int i = 0; i < 3; ++i) {
        // An arrow's second click would move the field again: it is made once, and waited for.
        if (!program.click(preview, kHScroll1RightArrow))
            return false;
        if (!x.waitUntil(changed, QStringLiteral("the readouts to show step %1 of the X slider").arg(i + 1))) {
            testsupport::FailTest(QStringLiteral("step %1 of the X slider did not show").arg(i + 1));
            return false;
        }
    }
    if (!program.click(preview, ButtonCentre(preview::kPreviewButtons[preview::kFormatButton])))
        return false;
    return !program.waitForWindow(kFormatTitle).isEmpty();
}

// "School 7" typed into the settings window's first box (the Russian school name, line 1),
// the window left open; the box then copied back (the typing reached it), and the preview
// shown, as the sign that the typing was taken.
bool TypeSchoolName(const Program& program, const XSession& x, const QString& main) {
    if (!program.click(main, ButtonCentre(app::kMainButtons[app::kSettingsButton])))
        return false;
    const QString settings = program.waitForWindow(kSettingsTitle);
    if (settings.isEmpty() || !program.click(settings, kSettingsText1) ||
        !program.typeText(settings, QStringLiteral("School 7")))
        return false;
    const QString typed = x.copiedText(settings, QStringLiteral("School 7"));
    if (typed != QStringLiteral("School 7")) {
        testsupport::FailTest(QStringLiteral("the school name box holds \"%1\" after the typing").arg(typed));
        return false;
    }
    if (!program.click(main, ButtonCentre(app::kMainButtons[app::kPreviewButton])))
        return false;
    return !program.waitForWindow(kPreviewTitle).isEmpty();
}

// Bazy events of the kinds a save causes, counted by file name.
class BazyWatch {
public:
    explicit BazyWatch(const QString& folder) : mFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (mFd >= 0)
            inotify_add_watch(mFd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO);
    }
    ~BazyWatch() {
        if (mFd >= 0)
            close(mFd);
    }
    // Names that were created or moved into the folder since the last call.
    QStringList names() {
        QStringList seen;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(mFd, buffer, sizeof buffer)) > 0;)
            for (ssize_t off = 0; off < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + off);
                if (event->len)
                    seen << QFile::decodeName(event->name);
                off += ssize_t(sizeof(inotify_event)) + event->len;
            }
        return seen;
    }

private:
    int mFd;
};

// The X server's own process: the one that holds the display's listening socket.
pid_t ServerPid(const XSession& x) {
    const QByteArray socket = "/tmp/.X11-unix/X" + x.display().mid(1).toLatin1();
    QByteArrayList inodes;
    for (const QByteArray& line : ReadBytes(QStringLiteral("/proc/net/unix")).split('\n')) {
        const QByteArrayList columns = line.simplified().split(' ');
        if (columns.size() >= 8 && (columns[7] == socket || columns[7] == '@' + socket))
            inodes << "socket:[" + columns[6] + "]";
    }
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0)
            continue;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
            char target[64] = {};
            if (readlink(QFile::encodeName(fds + '/' + fd).constData(), target, sizeof target - 1) > 0 &&
                inodes.contains(QByteArray(target)))
                return pid.toInt();
        }
    }
    return 0;
}

enum class Ending { Sigterm, Sighup, Sigint, DisplayGone, LogOut };
enum class Doing { MoveField, EditSettings, MoveFieldThenOpenFileDialog, EditAndCloseSettingsThenMoveField };

}  // namespace

Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(Doing)

class SessionEndTest : public testsupport::WholeProgramTest {
    Q_OBJECT

public:
    SessionEndTest() : WholeProgramTest(std::chrono::seconds(BRIVNA_ROW_SECONDS)) {}

private:
    QList<QByteArray> mLaidDown;
    QTemporaryDir mWork;

    void prepare() override {
        mLaidDown = StoredLines(ReadBytes(QStringLiteral(LAID_DOWN_BAZY "/1.txt")));
        QCOMPARE(mLaidDown.size(), 94);
        QCOMPARE(mLaidDown[3], QByteArray("360"));  // X of field 2
        QCOMPARE(mLaidDown[74], QByteArray());      // the Russian school name, line 1
    }

private slots:
    void theSessionsEndSavesLikeAClose_data() {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<Doing>("doing");
        QTest::newRow("SIGTERM, a field moved") << Ending::Sigterm << Doing::MoveField;
        QTest::newRow("SIGHUP, a field moved") << Ending::Sighup << Doing::MoveField;
        QTest::newRow("SIGINT, a field moved") << Ending::Sigint << Doing::MoveField;
        QTest::newRow("SIGTERM, the settings window open with an edit") << Ending::Sigterm << Doing::EditSettings;
        QTest::newRow("SIGTERM, the open-file dialog up") << Ending::Sigterm << Doing::MoveFieldThenOpenFileDialog;
        QTest::newRow("the X server gone, a field moved") << Ending::DisplayGone << Doing::MoveField;
        QTest::newRow("the X server gone, the settings window closed earlier")
            << Ending::DisplayGone << Doing::EditAndCloseSettingsThenMoveField;
        QTest::newRow("log-out, a field moved") << Ending::LogOut << Doing::MoveField;
        QTest::newRow("log-out, the settings window open with an edit") << Ending::LogOut << Doing::EditSettings;
    }
    void theSessionsEndSavesLikeAClose() {
        QFETCH(Ending, ending);
        QFETCH(Doing, doing);
        ProgramFolder folder;
        QVERIFY(folder.ready());
        const QByteArray settingsBefore = ReadBytes(folder.bazy("9.txt"));
        const QByteArray formatBefore = ReadBytes(folder.bazy("2.txt"));

        // The X server to lose is one of this case's own.
        std::unique_ptr<XSession> ownX;
        if (ending == Ending::DisplayGone) {
            ownX = std::make_unique<XSession>();
            QVERIFY2(ownX->ready(), qPrintable("a second X session did not start: " + ownX->failure()));
        }
        const XSession& x = ownX ? *ownX : *mX;
        std::unique_ptr<SessionManager> manager;
        QStringList environment{"SESSION_MANAGER=", "ICEAUTHORITY=" + mWork.filePath("no-ice-authority")};
        if (ending == Ending::LogOut) {
            manager = std::make_unique<SessionManager>();
            QVERIFY2(!manager->address().isEmpty(), "the session manager does not listen");
            environment[0] = "SESSION_MANAGER=" + manager->address();
        }
        Program program(x, folder, environment);
        if (manager)
            QVERIFY2(manager->serve([&] { return manager->registered(); }, kScreenTimeoutMs),
                     "the program did not join the session");
        // Joined, the program needs no answer of the session manager until the log-out.
        const QString main = program.waitForWindow(kMainTitle);
        QVERIFY(!main.isEmpty());

        QList<QByteArray> expected = mLaidDown;
        QByteArray expectedSettings = settingsBefore;
        switch (doing) {
            case Doing::MoveField:
            case Doing::MoveFieldThenOpenFileDialog:
                QVERIFY(MoveSurnameField(program, x, main));
                expected[3] = "420";
                break;
            case Doing::EditSettings:
                QVERIFY(TypeSchoolName(program, x, main));
                expected[74] = "School 7";
                break;
            case Doing::EditAndCloseSettingsThenMoveField: {
                QVERIFY(TypeSchoolName(program, x, main));
                // The close writes the settings file; the save at the end creates the
                // window again, hidden, from it.
                const QString settingsWindow = program.waitForWindow(kSettingsTitle);
                QVERIFY(!settingsWindow.isEmpty());
                QVERIFY(program.requestClose(settingsWindow));
                QVERIFY(program.waitUntilClosed(settingsWindow));
                QVERIFY(MoveSurnameField(program, x, main));
                QList<QByteArray> settings = StoredLines(settingsBefore);
                settings[0] = "School 7";
                expectedSettings = StoredFile(settings);
                QCOMPARE(ReadBytes(folder.bazy("9.txt")), expectedSettings);
                expected[3] = "420";
                expected[74] = "School 7";
                break;
            }
        }
        if (doing == Doing::MoveFieldThenOpenFileDialog) {
            QVERIFY(program.click(main, ButtonCentre(app::kMainButtons[app::kOpenDataButton])));
            QVERIFY2(!program.waitForWindow(QStringLiteral("Открыть"), Program::Either).isEmpty(),
                     "no open-file dialog");
        }
        QCOMPARE(ReadBytes(folder.bazy("1.txt")), StoredFile(mLaidDown));  // nothing saved before the end

        switch (ending) {
            case Ending::Sigterm:
                program.signal(SIGTERM);
                break;
            case Ending::Sighup:
                program.signal(SIGHUP);
                break;
            case Ending::Sigint:
                program.signal(SIGINT);
                break;
            case Ending::DisplayGone: {
                const pid_t server = ServerPid(x);
                QVERIFY(server > 0);
                QCOMPARE(::kill(server, SIGKILL), 0);
                break;
            }
            case Ending::LogOut:
                // The save comes at the request, before the order to end.
                manager->saveForLogOut();
                QVERIFY2(manager->serve([&] { return manager->saveDone(); }, kScreenTimeoutMs),
                         "the program did not save");
                QCOMPARE(ReadBytes(folder.bazy("1.txt")), StoredFile(expected));
                manager->die();
                QVERIFY(manager->serve([&] { return program.process().waitForFinished(50); }, kScreenTimeoutMs));
                break;
        }
        QProcess& process = program.process();
        if (process.state() != QProcess::NotRunning)
            QCOMPARE(program.waitForEnd(), 0);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(ReadBytes(folder.bazy("1.txt")), StoredFile(expected));
        // As at a close: the settings and text format windows' own saves do not run.
        QCOMPARE(ReadBytes(folder.bazy("9.txt")), expectedSettings);
        QCOMPARE(ReadBytes(folder.bazy("2.txt")), formatBefore);
        QCOMPARE(QDir(folder.bazy(QString())).entryList(QDir::Files), QStringList({"1.txt", "2.txt", "9.txt"}));
    }

    // The user's close could not save and its message is up when the session ends: the
    // program ends at once with the close's outcome, without a second try at the save.
    void aSignalDuringTheClosesMessageEndsWithoutAnotherSave() {
        ProgramFolder folder;
        QVERIFY(folder.ready());
        const QByteArray before = ReadBytes(folder.bazy("1.txt"));
        Program program(*mX, folder, {"SESSION_MANAGER="});
        const QString main = program.waitForWindow(kMainTitle);
        QVERIFY(!main.isEmpty());
        QVERIFY(program.limitFileSize(0));
        QVERIFY(program.requestClose(main));
        QVERIFY2(!program.waitForWindow(kMainTitle, Program::Dialog).isEmpty(), "no message about the failed save");
        program.signal(SIGTERM);
        QCOMPARE(program.waitForEnd(), 1);
        QCOMPARE(ReadBytes(folder.bazy("1.txt")), before);
        // A second save, unattended, would have told of its failure here.
        QCOMPARE(QString::fromUtf8(program.process().readAllStandardError()).contains("не сохранены"), false);
    }

    // Signals that keep coming until the program has ended (the session manager repeats
    // itself, a terminal that closes adds SIGHUP): one save, and the program ends by
    // itself, not killed by one of the later signals.
    void signalsThatKeepComingSaveOnce() {
        ProgramFolder folder;
        QVERIFY(folder.ready());
        Program program(*mX, folder, {"SESSION_MANAGER="});
        const QString main = program.waitForWindow(kMainTitle);
        QVERIFY(!main.isEmpty());
        QVERIFY(MoveSurnameField(program, *mX, main));
        BazyWatch watch(folder.bazy(QString()));
        QProcess& process = program.process();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; !process.waitForFinished(1) && timer.elapsed() < kScreenTimeoutMs; ++i)
            program.signal(i % 2 ? SIGHUP : SIGTERM);
        QCOMPARE(process.state(), QProcess::NotRunning);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QList<QByteArray> expected = mLaidDown;
        expected[3] = "420";
        QCOMPARE(ReadBytes(folder.bazy("1.txt")), StoredFile(expected));
        QCOMPARE(watch.names().count("1.txt"), 1);
    }

    // The layout file holds 80 of its 94 lines, so start-up's message over the main window
    // tells what stands in place of the others: a signal while it is up saves what a close
    // would, the 80 lines, lines 81 to 90 from the settings file, the design places of
    // fields 36 and 38 on lines 91 to 94; and the program ends with the close's status, 1
    // where the layout file cannot be written.
    void aSignalDuringTheStartUpMessageSavesLikeAClose_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("writable");
        QTest::newRow("SIGTERM") << int(SIGTERM) << true;
        QTest::newRow("SIGHUP") << int(SIGHUP) << true;
        QTest::newRow("SIGINT") << int(SIGINT) << true;
        QTest::newRow("SIGTERM, no file may be written") << int(SIGTERM) << false;
    }
    void aSignalDuringTheStartUpMessageSavesLikeAClose() {
        QFETCH(int, signal);
        QFETCH(bool, writable);
        ProgramFolder folder;
        QVERIFY(folder.ready());
        QList<QByteArray> given;
        for (int n = 1; n <= 80; ++n)
            given << (n <= 74 ? QByteArray::number(3000 + n) : "line " + QByteArray::number(n));
        const QList<QByteArray> settings{"School 12",     "of Pavlodar", "Mektep 12",     "Pavlodar qalasy",
                                         "5 (excellent)", "4 (good)",    "3 (fair)",      "5 (uzdik)",
                                         "4 (zhaksy)",    "3 (kanagat)", "Akhmetov A.A.", "Ivanova I.I.",
                                         "Petrova P.P.",  "Akhmetov A.", "Ivanova I.",    "Petrova P."};
        QVERIFY(testsupport::WriteBytes(folder.bazy("1.txt"), StoredFile(given)));
        QVERIFY(testsupport::WriteBytes(folder.bazy("9.txt"), StoredFile(settings)));
        const QByteArray formatBefore = ReadBytes(folder.bazy("2.txt"));

        Program program(*mX, folder, {"SESSION_MANAGER="});
        QVERIFY(!program.waitForWindow(kMainTitle).isEmpty());
        QVERIFY2(!program.waitForWindow(kMainTitle, Program::Dialog).isEmpty(), "no message told what start-up found");
        if (!writable)
            QVERIFY(program.limitFileSize(0));
        program.signal(signal);
        QCOMPARE(program.waitForEnd(), writable ? 0 : 1);

        const QList<QByteArray> saved = given + settings.mid(6) + QList<QByteArray>{"5520", "8040", "5880", "8040"};
        QCOMPARE(ReadBytes(folder.bazy("1.txt")), StoredFile(writable ? saved : given));
        QCOMPARE(ReadBytes(folder.bazy("9.txt")), StoredFile(settings));
        QCOMPARE(ReadBytes(folder.bazy("2.txt")), formatBefore);
        QCOMPARE(QDir(folder.bazy(QString())).entryList(QDir::Files), QStringList({"1.txt", "2.txt", "9.txt"}));
        QCOMPARE(QString::fromUtf8(program.process().readAllStandardError()).contains("не сохранены"), !writable);
    }

    // A shared install, as a user who is not its owner uses it: the data folder takes no
    // new files, so the close writes the layout file in place, and a file size limit cuts
    // that write off. The next start puts the old line back and tells so; a signal while it
    // tells ends the program before the main window is made, and nothing is saved: the
    // layout of this start has not been read, and its design places must not stand over
    // the user's line.
    void aSignalDuringTheMessageOfARestoredFileWritesNothing() {
        if (geteuid() != 0)
            QSKIP("the program runs as another user than the install's owner: the test needs root");
        constexpr uid_t kNobody = 65534;
        ProgramFolder folder;
        QVERIFY(folder.ready());
        // One line of the layout's 94, and a settings file whose first value is long: the
        // close's write of 94 lines is far longer than the copy of the old line it keeps.
        const QByteArray old = StoredFile({"3001"});
        QList<QByteArray> settings = StoredLines(ReadBytes(folder.bazy("9.txt")));
        settings[0] = QByteArray(2000, 'a');
        QVERIFY(testsupport::WriteBytes(folder.bazy("1.txt"), old));
        QVERIFY(testsupport::WriteBytes(folder.bazy("9.txt"), StoredFile(settings)));
        for (const QString& name : QDir(folder.bazy(QString())).entryList(QDir::Files))
            QCOMPARE(chmod(QFile::encodeName(folder.bazy(name)).constData(), 0666), 0);
        QCOMPARE(chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
        const QString cache = folder.path() + QStringLiteral("/cache");
        QVERIFY(QDir().mkpath(cache));
        QCOMPARE(chown(QFile::encodeName(cache).constData(), kNobody, kNobody), 0);
        // Fontconfig's cache, which a first start would write, is closed to the program:
        // nothing but the program's own close meets the file size limit.
        QVERIFY(QDir().mkpath(cache + QStringLiteral("/fontconfig")));
        const QStringList environment{"SESSION_MANAGER=", "XDG_CACHE_HOME=" + cache};
        {
            // Files limited to 1500 bytes: the copy of the old line fits, the new file does not.
            // Its standard error is a pipe, which the limit does not reach, whatever the
            // test's own output is.
            testsupport::RunningProgram program(*mX, folder, testsupport::AsUser(kNobody, 1500), environment,
                                                testsupport::ProgramOutput::ErrorsKept);
            const QString main = program.waitForWindow(kMainTitle);
            QVERIFY(!main.isEmpty());
            const QString box = program.waitForWindow(kMainTitle, Program::Dialog);
            QVERIFY2(!box.isEmpty(), "no message told of the missing lines");
            QVERIFY(program.answerBox(box));
            QVERIFY(program.requestClose(main));
            QVERIFY(program.process().waitForFinished(kScreenTimeoutMs));
            QCOMPARE(program.process().exitStatus(), QProcess::CrashExit);  // SIGXFSZ
            QCOMPARE(ReadBytes(folder.bazy("1.txt")).size(), 1500);
        }
        testsupport::RunningProgram program(*mX, folder, testsupport::AsUser(kNobody), environment);
        QVERIFY2(!program.waitForWindow(kMainTitle, Program::Dialog).isEmpty(), "no message of the file put back");
        QVERIFY2(program.windowNow(kMainTitle, Program::Normal, true).isEmpty(), "the main window is there already");
        QCOMPARE(ReadBytes(folder.bazy("1.txt")), old);
        program.signal(SIGTERM);
        QCOMPARE(program.waitForEnd(), 0);
        QCOMPARE(ReadBytes(folder.bazy("1.txt")), old);
        QCOMPARE(ReadBytes(folder.bazy("9.txt")), StoredFile(settings));
        QCOMPARE(QDir(folder.bazy(QString())).entryList(QDir::Files), QStringList({"1.txt", "2.txt", "9.txt"}));
    }
};

QTEST_GUILESS_MAIN(SessionEndTest)
#include "tst_session_end.moc"
