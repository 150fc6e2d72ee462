#include "app/Brivna.h"
#include "app/InterruptedWrites.h"
#include "app/ProgramEnd.h"
#include "app/SessionEnd.h"

#include "common/Paths.h"
#include "common/Pictures.h"
#include "common/QtTranslation.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// One copy of the program per data folder. The lock is taken on the Bazy folder itself,
// so it guards that folder wherever the program is started from and whatever the
// environment names as the temporary folder; it needs no new file, so a folder that
// refuses new files is guarded too; the system drops it when the program ends, however
// it ends. It is not handed to programs started from here (the support installer).
class DataFolderLock {
public:
    enum class Outcome { Held, NoFolder, RunningCopy, Failed };

    explicit DataFolderLock(const QString& folder) : mFolder(folder) {
        mFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (mFd < 0) {
            mOutcome = errno == ENOENT ? Outcome::NoFolder : Outcome::Failed;
            mReason = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        if (::flock(mFd, LOCK_EX | LOCK_NB) == 0) {
            mOutcome = Outcome::Held;
            return;
        }
        mOutcome = errno == EWOULDBLOCK ? Outcome::RunningCopy : Outcome::Failed;
        mReason = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~DataFolderLock() {
        if (mFd >= 0)
            ::close(mFd);
    }
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    Outcome outcome() const { return mOutcome; }
    QString message() const {
        return QStringLiteral("Папку \"%1\" не удалось закрепить за этой копией программы (%2).").arg(mFolder, mReason);
    }

private:
    QString mFolder;
    int mFd = -1;
    Outcome mOutcome = Outcome::Failed;
    QString mReason;
};

}  // namespace

int main(int argc, char* argv[]) {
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
        if (const auto error = brivna->LoadStoredLayout()) {
            QMessageBox::critical(nullptr, QStringLiteral("Brivna"),
                                  QStringLiteral("Программа не может начать работу.\n") + error->message());
            status = 1;
        } else {
            brivna->show();
            if (!brivna->startUpNotice().isEmpty())
                QMessageBox::warning(brivna, QStringLiteral("Brivna"), brivna->startUpNotice());
            const app::SessionEnd sessionEnd(*brivna);
            status = QApplication::exec();
        }
    }
    app::DestroyAllWindows();
    return status;
}
