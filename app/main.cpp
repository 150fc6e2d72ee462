#include "app/Brivna.h"
#include "app/InterruptedWrites.h"
#include "app/ProgramEnd.h"
#include "app/SessionEnd.h"

#include "common/Paths.h"
#include "common/Pictures.h"
#include "common/QtTranslation.h"
#include "common/StoredText.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// One copy of the program per data folder, wherever the program is started from and
// whatever the environment names as the temporary folder; the system drops the lock when
// the program ends, however it ends, and nothing is handed to programs started from here
// (the support installer). The lock needs no new file, so a folder that refuses new files
// is guarded too, and only the right to enter the folder: a folder that may be entered
// but not listed (mode 0311) is guarded as well. It is a socket in the system's abstract
// namespace named after the folder's device and inode; a folder that may also be listed
// is in addition flocked, which reaches a copy in another network namespace (a sandbox)
// on the same folder.
class DataFolderLock {
public:
    enum class Outcome { Held, NoFolder, RunningCopy, Failed };

    explicit DataFolderLock(const QString& folder) : mFolder(folder) {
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
    ~DataFolderLock() {
        for (const int fd : {mFolderFd, mSocket})
            if (fd >= 0)
                ::close(fd);
    }
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    Outcome outcome() const { return mOutcome; }
    QString message() const {
        return QStringLiteral("Папку \"%1\" не удалось закрепить за этой копией программы (%2). %3")
            .arg(mFolder, common::SystemErrorText(mError), advice());
    }

private:
    void fail(Outcome outcome, int error) {
        mOutcome = outcome;
        mError = error;
    }
    // What the user can change.
    QString advice() const {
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

    QString mFolder;
    int mSocket = -1;
    int mFolderFd = -1;
    Outcome mOutcome = Outcome::Failed;
    int mError = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    common::UseRussianLocale();  // before the application object, which fixes Qt's system locale
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(common::ProgramIcon());
    common::InstallQtTranslation();

    // Without a Bazy folder there is nothing to guard: start-up then says what is missing.
    const DataFolderLock lock(common::ProgramFile(QStringLiteral("Bazy")));
    if (lock.outcome() == DataFolderLock::Outcome::RunningCopy)
        return 0;
    if (lock.outcome() == DataFolderLock::Outcome::Failed) {
        QMessageBox::critical(nullptr, QStringLiteral("Brivna"),
                              QStringLiteral("Программа не может начать работу.\n") + lock.message());
        return 1;
    }

    // Before any stored file is read: one that a cut-off write left short gets its old
    // bytes back.
    if (const QString restored = app::RestoreInterruptedWrites(); !restored.isEmpty())
        QMessageBox::warning(nullptr, QStringLiteral("Brivna"), restored);

    int status = 0;
    {
        auto* brivna = new app::Brivna;
        // Start-up goes on whatever the stored files hold; what it had to do instead is told
        // once the window is there.
        brivna->LoadStoredLayout();
        brivna->show();
        if (!brivna->startUpNotice().isEmpty())
            QMessageBox::warning(brivna, QStringLiteral("Brivna"), brivna->startUpNotice());
        const app::SessionEnd sessionEnd(*brivna);
        status = QApplication::exec();
    }
    app::DestroyAllWindows();
    return status;
}
