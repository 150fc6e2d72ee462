#include "app/DataFolderLock.h"

#include "common/StoredText.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <vector>

namespace app {

namespace {

using Clock = std::chrono::steady_clock;

// How long a start that finds the name taken waits for the holder to connect and answer,
// at most: a copy answers within milliseconds, even in the middle of its own start-up.
constexpr std::chrono::milliseconds kAskingTime(1000);
// A copy's answer is its name and a line end; anything longer is not one.
constexpr qsizetype kLongestAnswer = 128;
// Of a holder's command line the message shows this many characters.
constexpr qsizetype kShownCommandLine = 300;

// A descriptor closed at the end of its scope.
struct OwnedFd {
    int fd;
    ~OwnedFd() {
        if (fd >= 0)
            ::close(fd);
    }
};

struct Address {
    sockaddr_un address{};
    socklen_t size = 0;
};

Address AbstractAddress(const QByteArray& name) {
    Address result;
    result.address.sun_family = AF_UNIX;
    // sun_path[0] stays 0: the abstract namespace, no file anywhere.
    const auto length = std::min<std::size_t>(name.size(), sizeof result.address.sun_path - 1);
    std::memcpy(result.address.sun_path + 1, name.constData(), length);
    result.size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    return result;
}

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

// A small file of the system (/proc) read whole, up to `limit` bytes.
QByteArray ReadSystemFile(const QByteArray& path, qsizetype limit) {
    const OwnedFd file{::open(path.constData(), O_RDONLY | O_CLOEXEC)};
    QByteArray bytes;
    if (file.fd < 0)
        return bytes;
    char chunk[4096];
    while (bytes.size() < limit) {
        const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(chunk, n);
    }
    return bytes.left(limit);
}

QByteArray ProcFile(pid_t pid, const char* name) { return "/proc/" + QByteArray::number(pid) + '/' + name; }

// Whether the process runs this program's executable file: the kernel's own link, which
// no process can make point elsewhere. Another user's process keeps it to itself.
bool RunsThisProgram(pid_t pid) {
    struct stat mine {};
    struct stat theirs {};
    return pid > 0 && ::stat("/proc/self/exe", &mine) == 0 && ::stat(ProcFile(pid, "exe").constData(), &theirs) == 0 &&
           mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

// The effective user of the process.
std::optional<uid_t> UserOf(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    for (const QByteArray& line : ReadSystemFile(ProcFile(pid, "status"), 1 << 16).split('\n'))
        if (line.startsWith("Uid:")) {
            const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
            bool ok = false;
            const uint uid = ids.value(1).toUInt(&ok);
            return ok ? std::optional<uid_t>(uid) : std::nullopt;
        }
    return std::nullopt;
}

// Arguments separated by blanks (the zero bytes between them are control characters); a
// control or format character, which could garble the message (a line break, a change of
// writing direction), shown as a blank.
QString CommandLineOf(pid_t pid) {
    if (pid <= 0)
        return {};
    QString text = QString::fromLocal8Bit(ReadSystemFile(ProcFile(pid, "cmdline"), 4 * kShownCommandLine));
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QLatin1Char(' ');
    text = text.trimmed();
    return text.size() <= kShownCommandLine ? text : text.left(kShownCommandLine) + QStringLiteral("…");
}

LockHolder DescribeProcess(pid_t pid, std::optional<uid_t> uid) {
    return {pid, uid ? uid : UserOf(pid), CommandLineOf(pid)};
}

struct Peer {
    pid_t pid = 0;
    std::optional<uid_t> uid;
    QByteArray said;
};

// Connects to the holder of the name and takes what it says, within the asking time.
// Nullopt where no connection could be made: nothing listens on the name. A copy that
// started at the same moment may have bound the name and not yet listen on it, so a
// refused connection is tried again until the time is up.
std::optional<Peer> AskHolder(const Address& address) {
    const Clock::time_point deadline = Clock::now() + kAskingTime;
    for (;;) {
        const OwnedFd connection{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
        if (connection.fd < 0)
            return std::nullopt;
        if (::connect(connection.fd, reinterpret_cast<const sockaddr*>(&address.address), address.size) != 0) {
            if ((errno == ECONNREFUSED || errno == EAGAIN || errno == EINTR) && MillisecondsLeft(deadline) > 0) {
                ::poll(nullptr, 0, std::min(20, MillisecondsLeft(deadline)));
                continue;
            }
            return std::nullopt;
        }
        Peer peer;
        ucred credentials{};
        socklen_t length = sizeof credentials;
        if (::getsockopt(connection.fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0) {
            peer.pid = credentials.pid;
            peer.uid = credentials.uid;
        }
        while (peer.said.size() <= kLongestAnswer && !peer.said.endsWith('\n')) {
            pollfd wait{connection.fd, POLLIN, 0};
            const int ready = ::poll(&wait, 1, MillisecondsLeft(deadline));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                break;
            char bytes[64];
            const ssize_t n = ::recv(connection.fd, bytes, sizeof bytes, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0)
                break;
            peer.said.append(bytes, n);
        }
        return peer;
    }
}

struct NameOwner {
    unsigned inode = 0;
    std::optional<uid_t> uid;
};

// The socket that holds the name, as the kernel's socket list tells it to any user: its
// inode and the user who made it. Nullopt where the list cannot be had or lacks the name.
std::optional<NameOwner> OwnerOfName(const QByteArray& name) {
    const OwnedFd link{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
    if (link.fd < 0)
        return std::nullopt;
    // The kernel answers at once; the bound only guards against one that would not.
    const timeval wait{1, 0};
    ::setsockopt(link.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = AF_UNIX;
    ask.request.udiag_states = ~0U;
    ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(link.fd, &ask, sizeof ask, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
        return std::nullopt;
    const QByteArray wanted = QByteArray(1, '\0') + name;
    std::vector<char> buffer(1 << 15);
    for (;;) {
        const ssize_t got = ::recv(link.fd, buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        int left = static_cast<int>(got);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            if (message->nlmsg_type == NLMSG_DONE || message->nlmsg_type == NLMSG_ERROR)
                return std::nullopt;
            const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(message));
            int attributesLeft = static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof *socket));
            NameOwner owner{socket->udiag_ino, std::nullopt};
            bool named = false;
            for (auto* attribute = reinterpret_cast<rtattr*>(const_cast<unix_diag_msg*>(socket) + 1);
                 RTA_OK(attribute, attributesLeft); attribute = RTA_NEXT(attribute, attributesLeft)) {
                const auto* data = static_cast<const char*>(RTA_DATA(attribute));
                const auto size = static_cast<qsizetype>(RTA_PAYLOAD(attribute));
                if (attribute->rta_type == UNIX_DIAG_NAME) {
                    named = QByteArray(data, size) == wanted;
                } else if (attribute->rta_type == UNIX_DIAG_UID && size >= qsizetype(sizeof(uid_t))) {
                    uid_t uid = 0;
                    std::memcpy(&uid, data, sizeof uid);
                    owner.uid = uid;
                }
            }
            if (named)
                return owner;
        }
    }
}

// The process that holds the socket, found among the processes whose descriptors this
// user may see (its own, or all of them for root); 0 where none is.
pid_t ProcessWithSocket(unsigned inode) {
    const QByteArray target = "socket:[" + QByteArray::number(inode) + ']';
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return 0;
    pid_t found = 0;
    while (const dirent* process = ::readdir(processes)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(process->d_name));
        if (pid <= 0)
            continue;
        DIR* descriptors = ::opendir(ProcFile(pid, "fd").constData());
        if (!descriptors)
            continue;
        while (const dirent* descriptor = ::readdir(descriptors)) {
            char link[64] = {};
            if (::readlinkat(::dirfd(descriptors), descriptor->d_name, link, sizeof link - 1) > 0 && target == link) {
                found = pid;
                break;
            }
        }
        ::closedir(descriptors);
        if (found)
            break;
    }
    ::closedir(processes);
    return found;
}

// The process that holds the flock on the folder, as the kernel's lock list tells it to
// any user ("1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"); 0 where the list lacks it
// or the process lies outside this program's view (another PID namespace).
pid_t FlockHolder(dev_t device, ino_t inode) {
    const QByteArray file = QByteArray::number(major(device), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(device), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(static_cast<qulonglong>(inode));
    for (const QByteArray& line : ReadSystemFile("/proc/locks", 1 << 22).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5] == file)
            return static_cast<pid_t>(fields[4].toInt());
    }
    return 0;
}

// "ivanov", or "с номером 1234" for a user the system has no name for.
QString UserCalled(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QFile::decodeName(found->pw_name);
    return QStringLiteral("с номером %1").arg(uid);
}

}  // namespace

QString FolderTakenMessage(const QString& folder, const LockHolder& holder) {
    QString who = holder.pid > 0 ? QStringLiteral("процесс %1").arg(holder.pid) : QStringLiteral("программа");
    const QString user = holder.uid ? UserCalled(*holder.uid) : QString();
    if (holder.uid)
        who += QStringLiteral(" пользователя ") + user;
    if (holder.pid <= 0)
        who += holder.uid ? QStringLiteral(" (номер её процесса узнать не удалось)")
                          : QStringLiteral(", которую узнать не удалось");
    if (!holder.commandLine.isEmpty())
        who += QStringLiteral(", «%1»").arg(holder.commandLine);
    QString whatToDo;
    if (!holder.uid)
        whatToDo = QStringLiteral(
            "Закройте ту программу или попросите администратора компьютера её закрыть, затем запустите программу "
            "снова.");
    else if (*holder.uid != ::geteuid())
        whatToDo = QStringLiteral(
                       "Закройте ту программу или попросите пользователя %1 либо администратора компьютера её "
                       "закрыть, затем запустите программу снова.")
                       .arg(user);
    else
        whatToDo = QStringLiteral("Закройте ту программу и запустите программу снова.");
    return QStringLiteral(
               "Папку \"%1\" уже заняла другая программа, и не удалось убедиться, что это копия этой программы, "
               "работающая с той же папкой: %2.\nПока папка занята, программа не начинает работу: две программы, "
               "которые пишут в одну папку, затирали бы файлы друг друга. %3")
        .arg(folder, who, whatToDo);
}

DataFolderLock::DataFolderLock(const QString& folder) : mFolder(folder) {
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
        fail(errno == ENOENT ? Outcome::NoFolder : Outcome::Failed, errno);
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        fail(Outcome::Failed, ENOTDIR);
        return;
    }
    char name[64];
    std::snprintf(name, sizeof name, "brivna-bazy-%llx-%llx", static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    mName = name;
    mSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (mSocket < 0) {
        fail(Outcome::Failed, errno);
        return;
    }
    const Address address = AbstractAddress(mName);
    if (::bind(mSocket, reinterpret_cast<const sockaddr*>(&address.address), address.size) != 0) {
        if (errno != EADDRINUSE) {
            fail(Outcome::Failed, errno);
            return;
        }
        const std::optional<Peer> peer = AskHolder(address);
        if (peer && peer->said == mName + '\n' && RunsThisProgram(peer->pid)) {
            mOutcome = Outcome::RunningCopy;
            return;
        }
        mOutcome = Outcome::TakenByAnother;
        if (peer)
            mHolder = DescribeProcess(peer->pid, peer->uid);
        else if (const std::optional<NameOwner> owner = OwnerOfName(mName))
            mHolder = DescribeProcess(ProcessWithSocket(owner->inode), owner->uid);
        return;
    }
    mFolderFd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mFolderFd >= 0 && ::flock(mFolderFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        // The name was free, so the holder is no copy in this network namespace, and
        // cannot be asked.
        const pid_t holder = FlockHolder(info.st_dev, info.st_ino);
        if (RunsThisProgram(holder)) {
            mOutcome = Outcome::RunningCopy;
            return;
        }
        mOutcome = Outcome::TakenByAnother;
        mHolder = DescribeProcess(holder, std::nullopt);
        return;
    }
    if (::listen(mSocket, 16) != 0 || ::pipe2(mStop, O_CLOEXEC) != 0) {
        fail(Outcome::Failed, errno);
        return;
    }
    mAnswering = std::thread([this] { answer(); });
    mOutcome = Outcome::Held;
}

DataFolderLock::~DataFolderLock() {
    if (mAnswering.joinable()) {
        const char byte = 1;
        while (::write(mStop[1], &byte, 1) < 0 && errno == EINTR) {
        }
        mAnswering.join();
    }
    for (const int fd : {mFolderFd, mSocket, mStop[0], mStop[1]})
        if (fd >= 0)
            ::close(fd);
}

// Runs on a thread of its own until the lock goes: each start that finds the name taken
// is told the name. Nothing is read from the asker, so nothing it does can hold this up.
void DataFolderLock::answer() const {
    const QByteArray words = mName + '\n';
    for (;;) {
        pollfd waits[2] = {{mSocket, POLLIN, 0}, {mStop[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[1].revents != 0)
            return;
        const int asker = ::accept4(mSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (asker < 0) {
            // Out of descriptors the connection stays queued: a pause, not a busy loop.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                ::poll(&waits[1], 1, 100);
            continue;
        }
        ::send(asker, words.constData(), static_cast<std::size_t>(words.size()), MSG_NOSIGNAL);
        ::close(asker);
    }
}

void DataFolderLock::fail(Outcome outcome, int error) {
    mOutcome = outcome;
    mError = error;
}

QString DataFolderLock::message() const {
    if (mOutcome == Outcome::TakenByAnother)
        return FolderTakenMessage(mFolder, mHolder);
    return QStringLiteral("Папку \"%1\" не удалось закрепить за этой копией программы (%2). %3")
        .arg(mFolder, common::SystemErrorText(mError), advice());
}

// What the user can change.
QString DataFolderLock::advice() const {
    switch (mError) {
        case ENOTDIR:
            return QStringLiteral(
                "На месте папки данных должна быть папка: переименуйте то, что там лежит, и "
                "верните папку \"Bazy\" с файлами программы.");
        case EACCES:
        case EPERM:
            return QStringLiteral("Дайте пользователю право входить в папку программы и в папку \"Bazy\".");
        default:
            return QStringLiteral("Закройте другие программы и запустите программу снова.");
    }
}

}  // namespace app
