// Writing the stored files: the atomic replacement, the write in place for a folder that
// refuses new files, and the copy of the old bytes that protects that write.

#include "common/StoredText.h"

#include "common/StoredFileIo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {

// A system call's error number in the words of the other messages; a write that is
// refused is refused the right to write.
QString SystemReason(int error) {
    return error == EACCES ? QStringLiteral("нет прав на запись") : SystemErrorText(error);
}

QString CannotOpen(const QString& reason) {
    return QStringLiteral("не удалось открыть файл для записи (%1)").arg(reason);
}
QString CannotWrite(const QString& reason) { return QStringLiteral("не удалось записать файл (%1)").arg(reason); }
const QString kReadBackDiffers = QStringLiteral("записанный файл не совпадает с тем, что записывалось");

// The file's bytes as they stand, or nullopt when there is no file or it cannot be read
// (within the bound of a stored file, never waiting on a FIFO).
std::optional<QByteArray> CurrentBytes(const QString& path) {
    BytesRead read = ReadStoredBytes(path);
    if (read.error)
        return std::nullopt;
    return std::move(read.bytes);
}

// Every byte to `fd`; 0, or the error number of the write that failed.
int WriteAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        left -= n;
    }
    return 0;
}

// The open file's contents replaced by `bytes`, on the disk itself once this returns 0.
int Overwrite(int fd, const QByteArray& bytes) {
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) < 0)
        return errno;
    if (const int error = WriteAll(fd, bytes))
        return error;
    return ::fsync(fd) == 0 ? 0 : errno;
}

int OverwriteInPlace(const QString& path, const QByteArray& bytes) {
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    const int error = Overwrite(fd.get(), bytes);
    const int closeError = fd.close();
    return error ? error : closeError;
}

void SyncFolder(const QString& folder) {
    Descriptor fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

// After a failed write: where the file no longer holds its old bytes (a write in place
// that stopped short), they are written back. The reason for the user, with the outcome;
// `copy` names where the old bytes are still kept when they could not be put back.
QString RestoreAfterFailure(const QString& path, const std::optional<QByteArray>& old, const QString& reason,
                            const QString& copy = {}) {
    if (!old || CurrentBytes(path) == old)
        return reason;
    if (OverwriteInPlace(path, *old) == 0 && CurrentBytes(path) == old)
        return reason + QStringLiteral("; прежнее содержимое файла восстановлено");
    if (copy.isEmpty())
        return reason + QStringLiteral("; прежнее содержимое файла восстановить не удалось");
    return reason + QStringLiteral(
                        "; прежнее содержимое файла восстановить не удалось, оно сохранено в файле \"%1\" и будет "
                        "восстановлено при следующем запуске программы")
                        .arg(copy);
}

// The copies of old bytes. One copy per stored file, named after the file's full path so
// that the files of two data folders never share one. The folder for them is the user's
// cache folder, which outlives a restart of the machine; the temporary folder, which may be
// emptied at a restart, only where the cache folder cannot be used.

constexpr char kCopyMagic[] = "brivna: old bytes of a file written in place, v1";

QStringList CopyFolders() {
    QStringList folders;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty() && QDir::isAbsolutePath(cache))
        folders << cache + QStringLiteral("/brivna");
    folders << QDir::tempPath() + QStringLiteral("/brivna-%1").arg(::geteuid());
    return folders;
}

// Only a folder of the user's own that nobody else may write into holds copies: a copy put
// there by someone else would be written into a stored file at the next start.
bool IsPrivateFolder(const QString& folder) {
    struct stat st {};
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool MakePrivateFolder(const QString& folder) {
    QDir().mkpath(QFileInfo(folder).path());
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return IsPrivateFolder(folder);
}

// The stored file's full path with its folder's links resolved.
QString StoredFileKey(const QString& path) {
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

QString CopyName(const QString& key) {
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QFileInfo(key).fileName() + QLatin1Char('-') + QString::fromLatin1(hash) + QStringLiteral(".copy");
}

// Length and hash: enough to tell the written bytes from any others.
QByteArray Fingerprint(const QByteArray& bytes) {
    return QByteArray::number(bytes.size()) + ' ' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A copy: a header of four lines (what it is, the stored file's key, the new bytes'
// fingerprint, the old bytes' fingerprint), then the old bytes.
QByteArray CopyContent(const QString& key, const QByteArray& old, const QByteArray& fresh) {
    return QByteArray(kCopyMagic) + '\n' + key.toUtf8().toPercentEncoding() + '\n' + Fingerprint(fresh) + '\n' +
           Fingerprint(old) + '\n' + old;
}

// The bound on a copy's size: the header and the old bytes.
constexpr qint64 kMaxCopyBytes = kMaxStoredFileBytes + 65536;

struct CopyParts {
    QString key;
    QByteArray freshFingerprint;
    QByteArray old;
};

std::optional<CopyParts> ParseCopy(const QByteArray& bytes) {
    QList<QByteArray> head;
    qsizetype at = 0;
    for (int i = 0; i < 4; ++i) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            return std::nullopt;
        head << bytes.mid(at, end - at);
        at = end + 1;
    }
    CopyParts parts{QString::fromUtf8(QByteArray::fromPercentEncoding(head[1])), head[2], bytes.mid(at)};
    if (head[0] != kCopyMagic || Fingerprint(parts.old) != head[3])
        return std::nullopt;
    return parts;
}

// A copy held locked while the write it protects runs, so that a start of the program
// beside this one never takes a live write for a cut-off one.
class KeptCopy {
public:
    KeptCopy(QString path, Descriptor fd) : mPath(std::move(path)), mFd(std::move(fd)) {}
    const QString& path() const { return mPath; }
    void remove() const { ::unlink(QFile::encodeName(mPath).constData()); }

private:
    QString mPath;
    Descriptor mFd;
};

// Whole and on the disk before it takes its name, so that a copy under its name is always
// a whole one.
std::optional<KeptCopy> KeepCopy(const QString& path, const QByteArray& old, const QByteArray& fresh) {
    const QString key = StoredFileKey(path);
    const QByteArray content = CopyContent(key, old, fresh);
    for (const QString& folder : CopyFolders()) {
        if (!MakePrivateFolder(folder))
            continue;
        const QByteArray final = QFile::encodeName(folder + QLatin1Char('/') + CopyName(key));
        QByteArray temporary = final + ".XXXXXX";
        Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
        if (fd.get() < 0)
            continue;
        if (::flock(fd.get(), LOCK_EX) != 0 || WriteAll(fd.get(), content) != 0 || ::fsync(fd.get()) != 0 ||
            ::rename(temporary.constData(), final.constData()) != 0) {
            ::unlink(temporary.constData());
            continue;
        }
        SyncFolder(folder);
        return KeptCopy(QFile::decodeName(final), std::move(fd));
    }
    return std::nullopt;
}

// For a folder that refuses a new file beside the old one: the file written over, with
// its old bytes kept in a copy first where `keepCopy` says so.
std::optional<IoError> WriteInPlace(const QString& path, const QByteArray& bytes, const QByteArray& old,
                                    bool keepCopy) {
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return IoError{path, 0, CannotOpen(SystemReason(errno))};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return IoError{path, 0, CannotWrite(QStringLiteral("это не обычный файл"))};
    // Without a place for the copy the write still goes ahead: refusing it would lose
    // the user's changes for certain, the write loses them only if it is cut off.
    const std::optional<KeptCopy> copy = keepCopy ? KeepCopy(path, old, bytes) : std::nullopt;
    int error = Overwrite(fd.get(), bytes);
    if (const int closeError = fd.close(); !error)
        error = closeError;
    QString reason;
    if (error)
        reason = CannotWrite(SystemReason(error));
    else if (CurrentBytes(path) != bytes)
        reason = kReadBackDiffers;
    if (reason.isEmpty() || CurrentBytes(path) == old) {
        if (copy)
            copy->remove();
        return reason.isEmpty() ? std::nullopt : std::optional(IoError{path, 0, reason});
    }
    reason = RestoreAfterFailure(path, old, reason, copy ? copy->path() : QString());
    if (copy && CurrentBytes(path) == old)
        copy->remove();
    return IoError{path, 0, reason};
}

std::optional<IoError> ReplaceBytes(const QString& path, const QByteArray& bytes, bool keepCopy) {
    const QByteArray name = QFile::encodeName(path);
    // A folder, a device or a FIFO in the file's place is left as it is: it is no file of
    // ours to replace (and the replacement would land beside the device it names).
    if (const QString kind = KindRefusal(path); !kind.isEmpty())
        return IoError{path, 0, CannotOpen(kind)};
    const std::optional<QByteArray> old = CurrentBytes(path);
    // A file that may not be written is told as such, before anything is made.
    if (QFileInfo::exists(path) && ::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0)
        return IoError{path, 0, CannotOpen(SystemReason(errno))};
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int openError = errno;
        // Why the new file could not be made: the folder's own answer where it refuses
        // writes, else what the open said.
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
        const int folderError = ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
        // A shared install often lets its users write the files but not add new ones.
        if (folderError == EACCES && old)
            return WriteInPlace(path, bytes, *old, keepCopy);
        const int error = folderError ? folderError : openError;
        return IoError{path, 0, CannotOpen(error ? SystemReason(error) : file.errorString())};
    }
    // Written through the descriptor so that the error number of a failed write is known,
    // and flushed to the disk before the new file takes the old one's name.
    int error = WriteAll(file.handle(), bytes);
    if (!error && ::fsync(file.handle()) != 0)
        error = errno;
    if (error) {
        file.cancelWriting();
        return IoError{path, 0, CannotWrite(SystemReason(error))};
    }
    errno = 0;
    if (!file.commit()) {
        const int commitError = errno;
        return IoError{path, 0, CannotWrite(commitError ? SystemReason(commitError) : file.errorString())};
    }
    // Every byte read back.
    if (CurrentBytes(path) != bytes)
        return IoError{path, 0, RestoreAfterFailure(path, old, kReadBackDiffers)};
    return std::nullopt;
}

}  // namespace

std::optional<IoError> WriteLinesAtomically(const QString& path, const QStringList& values) {
    int bad = -1;
    const auto bytes = JoinStoredLines(values, &bad);
    if (!bytes)
        return IoError{path, bad + 1, QStringLiteral("в значении есть знак, которого нет в кодировке KZ-1048")};
    return ReplaceBytes(path, *bytes, true);
}

std::optional<QString> RestoreInterruptedWrite(const QString& path) {
    const QString key = StoredFileKey(path);
    const QString name = CopyName(key);
    QStringList told;
    for (const QString& folder : CopyFolders()) {
        if (!IsPrivateFolder(folder))
            continue;
        // A copy cut off while it was written never took its name, and its write in place
        // never began: such leftovers go, unless their writer still runs.
        const QStringList leftovers =
            QDir(folder).entryList({name + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& leftover : leftovers) {
            const QByteArray leftoverName = QFile::encodeName(folder + QLatin1Char('/') + leftover);
            Descriptor fd(::open(leftoverName.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
                ::unlink(leftoverName.constData());
        }
        const QString copyPath = folder + QLatin1Char('/') + name;
        const QByteArray copyName = QFile::encodeName(copyPath);
        Descriptor fd(::open(copyName.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (fd.get() < 0)
            continue;
        // A copy whose write still runs is left to it, and so is one that is not a file of
        // the user's own or was replaced while it was being opened.
        struct stat held {};
        struct stat named {};
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) ||
            held.st_uid != ::geteuid() || ::stat(copyName.constData(), &named) != 0 || named.st_ino != held.st_ino ||
            named.st_dev != held.st_dev)
            continue;
        QByteArray content;
        if (ReadToEnd(fd.get(), kMaxCopyBytes, content) != 0)
            continue;
        const std::optional<CopyParts> parts = ParseCopy(content);
        if (!parts) {
            ::unlink(copyName.constData());
            continue;
        }
        if (parts->key != key)
            continue;
        // The write either never began or ran to its last byte: nothing is lost.
        const std::optional<QByteArray> now = CurrentBytes(path);
        if (now && (*now == parts->old || Fingerprint(*now) == parts->freshFingerprint)) {
            ::unlink(copyName.constData());
            continue;
        }
        const QString what =
            QStringLiteral("Файл \"%1\" был записан не до конца: программа прервалась во время записи.").arg(path);
        // The copy stays until the old bytes are back: a start cut off here tries again.
        if (const std::optional<IoError> error = ReplaceBytes(path, parts->old, false)) {
            told << what +
                        QStringLiteral(" Вернуть его прежнее содержимое не удалось (%1); оно сохранено в файле \"%2\".")
                            .arg(error->reason, copyPath);
            continue;
        }
        ::unlink(copyName.constData());
        told << what + QStringLiteral(
                           " Его прежнее содержимое восстановлено из копии, сделанной перед записью; то, что тогда "
                           "сохранялось, не сохранено.");
    }
    if (told.isEmpty())
        return std::nullopt;
    return told.join(QLatin1Char('\n'));
}

}  // namespace common
