#pragma once

// One copy of the program per data folder, wherever the program is started from and
// whatever the environment names as the temporary folder; the system drops the lock when
// the program ends, however it ends, and nothing is handed to programs started from here
// (the support installer). The lock needs no new file, so a folder that refuses new files
// is guarded too, and only the right to enter the folder: a folder that may be entered
// but not listed (mode 0311) is guarded as well. It is a socket in the system's abstract
// namespace named after the folder's device and inode; a folder that may also be listed
// is in addition flocked, which reaches a copy in another network namespace (a sandbox)
// on the same folder.
//
// Neither the name nor the flock carries permissions: any local user may take them first.
// A start that finds one taken therefore asks who holds it. The holder of the name answers
// a connection with the name itself, from a thread of its own, so that a copy busy in its
// start-up answers as well; it is a copy where it answers so and its process runs this
// program's executable. The holder of the flock alone cannot be asked; it is a copy where
// its process, as the kernel's lock list names it, runs this program's executable. Any
// other holder keeps the folder from this copy, which then does not start either: two
// programs writing one folder would overwrite each other's files. Another user's process
// keeps its executable to itself, so another user's copy is told like any other holder.

#include <QString>

#include <optional>
#include <sys/types.h>
#include <thread>

namespace app {

// What the system lets this user learn of the process that holds a data folder's lock.
struct LockHolder {
    pid_t pid = 0;  // 0 where it could not be found
    std::optional<uid_t> uid;
    QString commandLine;  // empty where it may not be read
};

// What a start that finds the folder taken tells the user: who holds it, as far as it is
// known, and what the user can do.
QString FolderTakenMessage(const QString& folder, const LockHolder& holder);

class DataFolderLock {
public:
    // TakenByAnother: held, and not by a copy of this program on this folder.
    enum class Outcome { Held, NoFolder, RunningCopy, TakenByAnother, Failed };

    explicit DataFolderLock(const QString& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    Outcome outcome() const { return mOutcome; }
    // For TakenByAnother.
    const LockHolder& holder() const { return mHolder; }
    // Why the program cannot start (Failed, TakenByAnother) and what the user can do.
    QString message() const;

private:
    void fail(Outcome outcome, int error);
    void answer() const;
    QString advice() const;

    QString mFolder;
    QByteArray mName;  // in the abstract namespace, without the leading zero byte
    int mSocket = -1;
    int mFolderFd = -1;
    int mStop[2] = {-1, -1};  // written to end the answering thread
    std::thread mAnswering;
    Outcome mOutcome = Outcome::Failed;
    int mError = 0;
    LockHolder mHolder;
};

}  // namespace app
