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

#include <QString>

namespace app {

class DataFolderLock {
public:
    enum class Outcome { Held, NoFolder, RunningCopy, Failed };

    explicit DataFolderLock(const QString& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    Outcome outcome() const { return mOutcome; }
    QString message() const;

private:
    void fail(Outcome outcome, int error);
    QString advice() const;

    QString mFolder;
    int mSocket = -1;
    int mFolderFd = -1;
    Outcome mOutcome = Outcome::Failed;
    int mError = 0;
};

}  // namespace app
