#include "app/DataFolderLock.h"

#include "common/StoredText.h"

#include <QFile>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace app {

DataFolderLock::DataFolderLock(const QString& folder) : mFolder(folder) {
    const QByteArray name = QFile::encodeName(folder);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        fail(errno == ENOENT ? Outcome::NoFolder : Outcome::Failed, errno);
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        fail(Outcome::Failed, ENOTDIR);
        return;
    }
    mSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mSocket < 0) {
        fail(Outcome::Failed, errno);
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path[0] stays 0: the abstract namespace, no file anywhere.
    const int length =
        std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "brivna-bazy-%llx-%llx",
                      static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino));
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(mSocket, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        fail(errno == EADDRINUSE ? Outcome::RunningCopy : Outcome::Failed, errno);
        return;
    }
    mFolderFd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mFolderFd >= 0 && ::flock(mFolderFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        fail(Outcome::RunningCopy, errno);
        return;
    }
    mOutcome = Outcome::Held;
}

DataFolderLock::~DataFolderLock() {
    for (const int fd : {mFolderFd, mSocket})
        if (fd >= 0)
            ::close(fd);
}

QString DataFolderLock::message() const {
    return QStringLiteral("Папку \"%1\" не удалось закрепить за этой копией программы (%2). %3")
        .arg(mFolder, common::SystemErrorText(mError), advice());
}

void DataFolderLock::fail(Outcome outcome, int error) {
    mOutcome = outcome;
    mError = error;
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
