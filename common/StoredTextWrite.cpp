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
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <ctime>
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

void SyncFolder(const QString& folder) {
    const Descriptor fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

qint64 Nanoseconds(const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The copies of old bytes. One copy per stored file, named after the file's full path so
// that the files of two data folders never share one. The folder for them is the user's
// cache folder, which outlives a restart of the machine; the temporary folder, which may be
// emptied at a restart, only where the cache folder cannot be used.
//
// A copy tells what a write in place cut off leaves: the file it was (device and inode),
// the bytes being written (the new bytes, or the old ones written back after a failure or
// at a start), and when that write truncated the file. Only a file that is still that
// file, has not been changed since that write, and holds the start of its bytes gets the
// old bytes back; anything else is somebody's later work, a file put there since, or the
// file of another folder that came to lie at the same path.

// The first version kept no more than the new bytes' fingerprint; its copies are dropped.
constexpr char kCopyMagic[] = "brivna: old bytes of a file written in place, v2";

// How long after its truncation a write in place that was cut off may have changed the
// file last, in ns: its own write follows within microseconds, and a network file system
// stamps the bytes as it sends them, within seconds of the program's end. A later change
// is somebody else's.
constexpr qint64 kWriteSettlesNs = qint64(10) * 1000000000;
// How far a file's change time may lie before the clock read just before that change, in
// ns: file systems stamp with a coarse clock, some in whole seconds.
constexpr qint64 kStampLagNs = qint64(2) * 1000000000;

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

// Length and hash: enough to tell a whole copy from a damaged one.
QByteArray Fingerprint(const QByteArray& bytes) {
    return QByteArray::number(bytes.size()) + ' ' + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The times of a copy's latest truncation of its file, in ns since 1970: the file's own
// change time right after it (0 until known), on the file system's clock, which a network
// file system takes from its server; and the program's clock right before it, for a write
// cut off between the two.
struct Truncation {
    qint64 changed = 0;
    qint64 began = 0;

    // Of a fixed width, so that it is written over in place.
    QByteArray text() const {
        return QByteArray::number(changed).rightJustified(20, '0') + ' ' +
               QByteArray::number(began).rightJustified(20, '0');
    }
    static std::optional<Truncation> parse(const QByteArray& text) {
        const QList<QByteArray> parts = text.split(' ');
        bool changedOk = false;
        bool beganOk = false;
        if (parts.size() != 2)
            return std::nullopt;
        const Truncation times{parts[0].toLongLong(&changedOk), parts[1].toLongLong(&beganOk)};
        return changedOk && beganOk ? std::optional(times) : std::nullopt;
    }
    // Whether a file changed last at `stamp` was changed by this truncation's write.
    bool covers(qint64 stamp) const {
        const auto near = [stamp](qint64 time) {
            return time > 0 && stamp >= time - kStampLagNs && stamp <= time + kWriteSettlesNs;
        };
        return near(changed) || near(began);
    }
};

// A copy: a header of six lines (what it is, the truncation's times, the stored file's key,
// the file's device and inode, the old and the new bytes' fingerprints), then the old
// bytes as they were, then the new ones compressed: stored text compresses to a fraction,
// so the copy stays about the size of the old file and takes hardly longer to write.
struct CopyRecord {
    QString key;
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray old;
    QByteArray fresh;
    Truncation truncation;
};

// The truncation's times stand right after the first line, at the same place in every copy.
constexpr qint64 kTimesAt = sizeof kCopyMagic;

QByteArray CopyContent(const CopyRecord& record) {
    return QByteArray(kCopyMagic) + '\n' + record.truncation.text() + '\n' + record.key.toUtf8().toPercentEncoding() +
           '\n' + QByteArray::number(quint64(record.device)) + ' ' + QByteArray::number(quint64(record.inode)) + '\n' +
           Fingerprint(record.old) + '\n' + Fingerprint(record.fresh) + '\n' + record.old + qCompress(record.fresh);
}

// The bound on a copy's size: the header, the old bytes and the new ones, were they not to
// compress at all.
constexpr qint64 kMaxCopyBytes = 2 * kMaxStoredFileBytes + 65536;

// The length that a fingerprint gives; -1 for none.
qint64 FingerprintLength(const QByteArray& fingerprint) {
    bool ok = false;
    const qint64 length = fingerprint.left(fingerprint.indexOf(' ')).toLongLong(&ok);
    return ok && length >= 0 && length <= kMaxStoredFileBytes ? length : -1;
}

std::optional<CopyRecord> ParseCopy(const QByteArray& bytes) {
    QList<QByteArray> head;
    qsizetype at = 0;
    for (int i = 0; i < 6; ++i) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            return std::nullopt;
        head << bytes.mid(at, end - at);
        at = end + 1;
    }
    const std::optional<Truncation> truncation = Truncation::parse(head[1]);
    const QList<QByteArray> file = head[3].split(' ');
    const qint64 oldLength = FingerprintLength(head[4]);
    const qint64 freshLength = FingerprintLength(head[5]);
    if (head[0] != kCopyMagic || file.size() != 2 || !truncation || oldLength < 0 || freshLength < 0 ||
        oldLength > bytes.size() - at)
        return std::nullopt;
    // The compressed bytes begin with their length, big-endian: it must be the one the
    // fingerprint gives before anything is uncompressed.
    const QByteArray compressed = bytes.mid(at + oldLength);
    if (compressed.size() < 4 || qFromBigEndian<quint32>(compressed.constData()) != quint64(freshLength))
        return std::nullopt;
    CopyRecord record{QString::fromUtf8(QByteArray::fromPercentEncoding(head[2])),
                      dev_t(file[0].toULongLong()),
                      ino_t(file[1].toULongLong()),
                      bytes.mid(at, oldLength),
                      freshLength == 0 ? QByteArray() : qUncompress(compressed),
                      *truncation};
    if (Fingerprint(record.old) != head[4] || Fingerprint(record.fresh) != head[5])
        return std::nullopt;
    return record;
}

// A copy held open and locked while the writes it protects run, so that a start of the
// program beside this one never takes a live write for a cut-off one. Each write in place
// under it notes its truncation of the file.
class KeptCopy {
public:
    KeptCopy(QString path, Descriptor fd, Truncation truncation)
        : mPath(std::move(path)), mFd(std::move(fd)), mTruncation(truncation) {}
    const QString& path() const { return mPath; }
    void remove() const { ::unlink(QFile::encodeName(mPath).constData()); }

    // On the disk before the file is emptied, so that even a machine that stops then
    // leaves a time to tell the write's own change by.
    void beforeTruncation() {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        mTruncation.began = Nanoseconds(now);
        if (writeTimes())
            ::fdatasync(mFd.get());
    }
    // Left to the page cache: should the machine stop before it reaches the disk, the
    // time before the truncation still tells.
    void afterTruncation(int fileFd) {
        struct stat st {};
        if (::fstat(fileFd, &st) != 0)
            return;
        mTruncation.changed = Nanoseconds(st.st_ctim);
        writeTimes();
    }

private:
    bool writeTimes() const {
        const QByteArray text = mTruncation.text();
        return ::pwrite(mFd.get(), text.constData(), size_t(text.size()), kTimesAt) == text.size();
    }

    QString mPath;
    Descriptor mFd;
    Truncation mTruncation;
};

// Whole and on the disk before it takes its name, so that a copy under its name is always
// a whole one. `file` is the status of the file about to be written in place.
std::optional<KeptCopy> KeepCopy(const QString& path, const struct stat& file, const QByteArray& old,
                                 const QByteArray& fresh) {
    const CopyRecord record{StoredFileKey(path), file.st_dev, file.st_ino, old, fresh, {}};
    const QByteArray content = CopyContent(record);
    for (const QString& folder : CopyFolders()) {
        if (!MakePrivateFolder(folder))
            continue;
        const QByteArray final = QFile::encodeName(folder + QLatin1Char('/') + CopyName(record.key));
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
        return KeptCopy(QFile::decodeName(final), std::move(fd), record.truncation);
    }
    return std::nullopt;
}

// The open file's contents replaced by `bytes`, on the disk itself once this returns 0.
int Overwrite(int fd, const QByteArray& bytes, KeptCopy* copy) {
    if (copy)
        copy->beforeTruncation();
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) < 0)
        return errno;
    if (copy)
        copy->afterTruncation(fd);
    if (const int error = WriteAll(fd, bytes))
        return error;
    return ::fsync(fd) == 0 ? 0 : errno;
}

int OverwriteInPlace(const QString& path, const QByteArray& bytes, KeptCopy* copy) {
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    const int error = Overwrite(fd.get(), bytes, copy);
    const int closeError = fd.close();
    return error ? error : closeError;
}

// After a failed write: where the file no longer holds its old bytes (a write in place
// that stopped short), they are written back, under `copy` where there is one. The reason
// for the user, with the outcome; `keptIn` names where the old bytes are still kept when
// they could not be put back.
QString RestoreAfterFailure(const QString& path, const std::optional<QByteArray>& old, const QString& reason,
                            KeptCopy* copy = nullptr, const QString& keptIn = {}) {
    if (!old || CurrentBytes(path) == old)
        return reason;
    if (OverwriteInPlace(path, *old, copy) == 0 && CurrentBytes(path) == old)
        return reason + QStringLiteral("; прежнее содержимое файла восстановлено");
    if (keptIn.isEmpty())
        return reason + QStringLiteral("; прежнее содержимое файла восстановить не удалось");
    return reason + QStringLiteral(
                        "; прежнее содержимое файла восстановить не удалось, оно сохранено в файле \"%1\" и будет "
                        "восстановлено при следующем запуске программы")
                        .arg(keptIn);
}

// For a folder that refuses a new file beside the old one: the file written over. A save
// keeps the old bytes in a copy of its own first; the restore of a copy's old bytes
// (`restoring`) writes under that copy.
std::optional<IoError> WriteInPlace(const QString& path, const QByteArray& bytes, const QByteArray& old,
                                    KeptCopy* restoring) {
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return IoError{path, 0, CannotOpen(SystemReason(errno))};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return IoError{path, 0, CannotWrite(QStringLiteral("это не обычный файл"))};
    // Without a place for the copy the write still goes ahead: refusing it would lose
    // the user's changes for certain, the write loses them only if it is cut off.
    std::optional<KeptCopy> own = restoring ? std::nullopt : KeepCopy(path, st, old, bytes);
    KeptCopy* copy = restoring ? restoring : own ? &*own : nullptr;
    int error = Overwrite(fd.get(), bytes, copy);
    if (const int closeError = fd.close(); !error)
        error = closeError;
    QString reason;
    if (error)
        reason = CannotWrite(SystemReason(error));
    else if (CurrentBytes(path) != bytes)
        reason = kReadBackDiffers;
    if (reason.isEmpty() || CurrentBytes(path) == old) {
        if (own)
            own->remove();
        return reason.isEmpty() ? std::nullopt : std::optional(IoError{path, 0, reason});
    }
    reason = RestoreAfterFailure(path, old, reason, copy, own ? own->path() : QString());
    if (own && CurrentBytes(path) == old)
        own->remove();
    return IoError{path, 0, reason};
}

// `restoring`: the copy whose old bytes these are, at a start; nullptr for a save.
std::optional<IoError> ReplaceBytes(const QString& path, const QByteArray& bytes, KeptCopy* restoring) {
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
            return WriteInPlace(path, bytes, *old, restoring);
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

// Whether the file, read through a descriptor whose status is `file`, is what a write in
// place under `record` leaves when it is cut off: the same file, changed last by that
// write, holding the start of the bytes it wrote but not all of them (the empty file
// included). Those bytes are the new ones, or the old ones written back; new bytes whole
// are a write that ran to its end, also where they are the start of the old ones (a file
// that lost its last lines).
bool IsCutOffWrite(const CopyRecord& record, const struct stat& file, const QByteArray& bytes) {
    const auto startOf = [&bytes](const QByteArray& written) {
        return bytes.size() < written.size() && written.startsWith(bytes);
    };
    return file.st_dev == record.device && file.st_ino == record.inode &&
           record.truncation.covers(Nanoseconds(file.st_ctim)) && bytes != record.fresh &&
           (startOf(record.fresh) || startOf(record.old));
}

// A copy cut off while it was written never took its name, and its write in place never
// began: such leftovers go, unless their writer still runs.
void RemoveLeftovers(const QString& folder, const QString& name) {
    const QStringList leftovers =
        QDir(folder).entryList({name + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& leftover : leftovers) {
        const QByteArray leftoverName = QFile::encodeName(folder + QLatin1Char('/') + leftover);
        const Descriptor fd(::open(leftoverName.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        if (fd.get() >= 0 && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlink(leftoverName.constData());
    }
}

}  // namespace

std::optional<IoError> WriteLinesAtomically(const QString& path, const QStringList& values) {
    int bad = -1;
    const auto bytes = JoinStoredLines(values, &bad);
    if (!bytes)
        return IoError{path, bad + 1, QStringLiteral("в значении есть знак, которого нет в кодировке KZ-1048")};
    return ReplaceBytes(path, *bytes, nullptr);
}

std::optional<QString> RestoreInterruptedWrite(const QString& path) {
    const QString key = StoredFileKey(path);
    const QString name = CopyName(key);
    QStringList told;
    for (const QString& folder : CopyFolders()) {
        if (!IsPrivateFolder(folder))
            continue;
        RemoveLeftovers(folder, name);
        const QString copyPath = folder + QLatin1Char('/') + name;
        const QByteArray copyName = QFile::encodeName(copyPath);
        Descriptor fd(::open(copyName.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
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
        const std::optional<CopyRecord> record = ParseCopy(content);
        if (!record) {
            ::unlink(copyName.constData());
            continue;
        }
        if (record->key != key)
            continue;
        struct stat file {};
        const BytesRead now = ReadStoredFile(path, kMaxStoredFileBytes, &file);
        if (now.error || !IsCutOffWrite(*record, file, now.bytes)) {
            ::unlink(copyName.constData());
            continue;
        }
        const QString what =
            QStringLiteral("Файл \"%1\" был записан не до конца: программа прервалась во время записи.").arg(path);
        // The copy stays until the old bytes are back: a start cut off here tries again.
        KeptCopy copy(copyPath, std::move(fd), record->truncation);
        if (const std::optional<IoError> error = ReplaceBytes(path, record->old, &copy)) {
            told << what +
                        QStringLiteral(" Вернуть его прежнее содержимое не удалось (%1); оно сохранено в файле \"%2\".")
                            .arg(error->reason, copyPath);
            continue;
        }
        copy.remove();
        told << what + QStringLiteral(
                           " Его прежнее содержимое восстановлено из копии, сделанной перед записью; то, что тогда "
                           "сохранялось, не сохранено.");
    }
    if (told.isEmpty())
        return std::nullopt;
    return told.join(QLatin1Char('\n'));
}

}  // namespace common
