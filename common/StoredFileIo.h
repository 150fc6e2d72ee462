#pragma once

// What the reading and the writing of the stored files share, for common/ alone: a
// descriptor closed with its scope, and the one way a file's bytes are read back.

#include "common/StoredText.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

class Descriptor {
public:
    explicit Descriptor(int fd) : mFd(fd) {}
    ~Descriptor() {
        if (mFd >= 0)
            ::close(mFd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : mFd(other.mFd) { other.mFd = -1; }
    int get() const { return mFd; }
    // Closes now; 0, or the error of the close.
    int close() {
        const int fd = mFd;
        mFd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int mFd;
};

// From the descriptor's offset to the end of the file, appended to `bytes`, but never
// more than `maxBytes` in all: the file may grow while it is read. 0; the error number of
// the read that failed; or EFBIG where the file holds more than `maxBytes`.
int ReadToEnd(int fd, qint64 maxBytes, QByteArray& bytes);

// ReadStoredBytes, and where the file was read, the status of the file opened (its
// device, inode and change time, which a name looked up again might not give).
BytesRead ReadStoredFile(const QString& path, qint64 maxBytes, struct stat* opened);

}  // namespace common
