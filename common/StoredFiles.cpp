/*
 * Sends each stored file's reads and writes either to the file itself or to its "-new" file beside
 * it, and words the notices the user gets about that. ReadStoredFile reads both files, picks or
 * joins their lines, and records per path whether the stored file itself was refused.
 * WriteStoredFile uses that record, so a write goes where the last read of the same path in this
 * run sent it: beside the file after a refusal, else to the file itself, whose beside copy is then
 * unlinked. The same per-path record keeps the last read and write notice, so a repeated notice
 * comes back empty.
 */
#include "common/StoredFiles.h"

#include "common/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {

// What the run knows of one stored file, by its full path.
struct Seen {
    // Set from LinesRead::unreadable by every ReadStoredFile; a path never read in this run has a
    // default Seen, so its write goes to the file itself.
    bool refused = false;  // at its last read
    // Written beside it in this run: the user was told then that its reads go there.
    bool besideWritten = false;
    // The last notices given, so that the same one is not given twice.
    QString readNotice;
    QString writeNotice;
};

// One table for the process, keyed by full path: a working-folder file read under another working
// folder is a different key with its own record.
QHash<QString, Seen>& SeenFiles() {
    static QHash<QString, Seen> seen;
    return seen;
}

// A notice the first time it comes; the same one again gives nothing.
QString Once(QString& last, const QString& notice) {
    // An empty notice also replaces the last one, so a notice that stops and later comes back is
    // given again: "X", "", "X" yields "X", "", "X".
    if (notice == last)
        return {};
    last = notice;
    return notice;
}

QString Holds(const StoredFileSpec& file) { return QString::fromUtf8(file.holds); }
QString WrittenWhen(const StoredFileSpec& file) { return QString::fromUtf8(file.writtenWhen); }
// Only the first character is raised; an empty text stays empty.
QString Capitalised(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}
// The verb's form for what the file holds: plural, else the singular masculine.
QString Agreed(const StoredFileSpec& file, const char* plural, const char* singular) {
    return QString::fromUtf8(file.plural ? plural : singular);
}
QString WillBeWritten(const StoredFileSpec& file) { return Agreed(file, "будут записаны", "будет записан"); }

// What the next write does once the file itself can be read again.
QString FoldBackNotice(const StoredFileSpec& file) {
    return Capitalised(WrittenWhen(file)) +
           QStringLiteral(" %1 %2 в файл \"%3\", а файл \"%4\" будет удалён.")
               .arg(Holds(file), WillBeWritten(file), PathOf(file), BesidePathOf(file));
}

QString ModifiedAt(const QString& path) {
    return QFileInfo(path).lastModified().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// A regular file within the bound that this user may read: the kind of file a read
// takes. Nothing is opened, so a file that changes into a FIFO is never waited on.
bool IsReadableFile(const QString& path) {
    // stat follows symbolic links, so a link to a regular file passes; AT_EACCESS checks with the
    // effective user and group, as the program's own open would.
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    return ::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxStoredFileBytes &&
           ::faccessat(AT_FDCWD, name.constData(), R_OK, AT_EACCESS) == 0;
}

// A file shorter than the count asked carries an error with a line number, so it is neither
// missing nor unreadable and its lines can still be taken.
bool CanBeRead(const LinesRead& read) { return !read.missing && !read.unreadable(); }

// The file beside the stored file taken in its place.
QString BesideTakenNotice(const StoredFileSpec& file, const StoredRead& own, const QString& beside) {
    const QString path = PathOf(file);
    const QString taken = Capitalised(Holds(file)) + QLatin1Char(' ') + Agreed(file, "взяты", "взят") +
                          QStringLiteral(" из файла \"%1\", куда программа записала ").arg(beside) +
                          Agreed(file, "их", "его") + QStringLiteral(", пока \"%1\" не читался.").arg(path);
    // Reached only where the stored file was refused or missing. When refused, its reason is named
    // and the file stays untouched. When missing, the next write goes to the file itself, which
    // folds the beside file back.
    if (own.refused)
        return QStringLiteral("Файл \"%1\" не прочитан: %2.\n").arg(path, own.ownError->reason) + taken +
               QStringLiteral("\nФайл \"%1\" программа не перезапишет: %2 %3 снова %4 в файл \"%5\".")
                   .arg(path, WrittenWhen(file), Holds(file), WillBeWritten(file), beside);
    return QStringLiteral("Файла \"%1\" нет. ").arg(path) + taken + QLatin1Char('\n') + FoldBackNotice(file);
}

// Both the stored file and the file beside it could be read.
QString BothReadNotice(const StoredFileSpec& file, const QString& taken, const QString& passedOver) {
    const QString path = PathOf(file);
    const QString beside = BesidePathOf(file);
    QString text = QStringLiteral(
                       "Рядом с файлом \"%1\" лежит файл \"%2\", куда программа записывала %3, пока \"%1\" "
                       "не читался. Теперь читаются оба")
                       .arg(path, beside, Holds(file));
    // A list names both files as joined; a record names which file was taken, with both
    // modification times.
    if (file.kind == StoredKind::List)
        text += QStringLiteral(", и в списке имена из обоих.");
    else
        text += QStringLiteral(", и взят более новый: \"%1\" (изменён %2; \"%3\" изменён %4).")
                    .arg(taken, ModifiedAt(taken), passedOver, ModifiedAt(passedOver));
    return text + QLatin1Char('\n') + FoldBackNotice(file);
}

QString BesideWrittenNotice(const StoredFileSpec& file, const QString& path, const QString& beside) {
    const QString when = file.kind == StoredKind::List ? QStringLiteral("программа соединит оба списка")
                                                       : QStringLiteral("программа возьмёт более новый из двух файлов");
    return QStringLiteral(
               "Файл \"%1\" не читается, и программа его не перезаписала: %2 %3 в файл \"%4\". Пока \"%1\" "
               "не читается, программа берёт %5 оттуда; когда его снова можно будет прочитать, %6.")
        .arg(path, Holds(file), Agreed(file, "записаны", "записан"), beside, Agreed(file, "их", "его"), when);
}

}  // namespace

QString PathOf(const StoredFileSpec& file) {
    const QString name = QString::fromLatin1(file.name);
    return file.folder == StoredFolder::Program ? ProgramFile(name) : WorkingFile(name);
}

QString BesidePathOf(const StoredFileSpec& file) {
    QString path = PathOf(file);
    // The suffix goes before the last dot: ".../Bazy/9.txt" gives ".../Bazy/9-new.txt".
    return path.insert(path.lastIndexOf(QLatin1Char('.')), QStringLiteral("-new"));
}

QStringList StoredFilePaths() {
    QStringList paths;
    // Each stored file followed by its beside file, so eighteen paths for the nine files.
    for (const StoredFileSpec& file : kStoredFiles)
        paths << PathOf(file) << BesidePathOf(file);
    return paths;
}

StoredRead ReadStoredFile(const StoredFileSpec& file, int count) {
    // Both files are read with the same count, so a short beside file carries the same kind of
    // line error as a short stored file.
    const auto readLines = [count](const QString& path) {
        return count < 0 ? ReadAllLines(path) : ReadExactLines(path, count);
    };
    const QString path = PathOf(file);
    StoredRead result;
    result.read = readLines(path);
    result.source = path;
    // Kept apart from result.read, because result.read may be replaced by the beside file's lines
    // below.
    result.ownError = result.read.error;
    result.refused = result.read.unreadable();
    Seen& seen = SeenFiles()[path];
    // Recorded before the beside file is weighed: the next write goes beside the file exactly when
    // this read was refused, whichever file's lines end up taken.
    seen.refused = result.refused;

    QString notice;
    const QString beside = BesidePathOf(file);
    // The beside file is weighed only where it is present and not refused; otherwise the stored
    // file's own lines and error stand and the notice stays empty.
    if (LinesRead besideRead = readLines(beside); CanBeRead(besideRead)) {
        if (result.refused || result.read.missing) {
            // Once this run has written beside the file, BesideWrittenNotice has already told the
            // user, so taking the beside file is silent here.
            if (!seen.besideWritten)
                notice = BesideTakenNotice(file, result, beside);
            result.read = std::move(besideRead);
            result.source = beside;
        } else if (file.kind == StoredKind::List) {
            notice = BothReadNotice(file, path, beside);
            result.read.lines += besideRead.lines;
        } else {
            // The newer by its file time; of two of the same time, the stored file itself.
            const bool besideNewer = QFileInfo(beside).lastModified() > QFileInfo(path).lastModified();
            notice = besideNewer ? BothReadNotice(file, beside, path) : BothReadNotice(file, path, beside);
            if (besideNewer) {
                result.read = std::move(besideRead);
                result.source = beside;
            }
        }
    }
    // An empty notice here still resets the last one, so the same situation arising again later in
    // the run is told again.
    result.notice = Once(seen.readNotice, notice);
    return result;
}

QString NotOverwrittenNotice(const StoredFileSpec& file) {
    return QStringLiteral("Файл \"%1\" программа не перезапишет: %2 %3 %4 в файл \"%5\".")
        .arg(PathOf(file), WrittenWhen(file), Holds(file), WillBeWritten(file), BesidePathOf(file));
}

StoredWrite WriteStoredFile(const StoredFileSpec& file, const QStringList& values) {
    const QString path = PathOf(file);
    const QString beside = BesidePathOf(file);
    Seen& seen = SeenFiles()[path];
    StoredWrite result;
    // With no read of this path yet, seen.refused is false and the file itself is written.
    result.error = WriteLinesAtomically(seen.refused ? beside : path, values);
    // A failed write changes neither the record nor the last write notice.
    if (result.error)
        return result;
    QString notice;
    // besideWritten makes later reads that take the beside file stay silent, since this notice
    // already told where the values went.
    if (seen.refused) {
        seen.besideWritten = true;
        notice = BesideWrittenNotice(file, path, beside);
    } else if (IsReadableFile(beside) && ::unlink(QFile::encodeName(beside).constData()) != 0) {
        notice = QStringLiteral(
                     "Файл \"%1\" удалить не удалось (%2). Всё, что в нём было, уже записано в файл \"%3\": "
                     "удалите его, чтобы программа больше о нём не сообщала.")
                     .arg(beside, SystemErrorText(errno), path);
    }
    result.notice = Once(seen.writeNotice, notice);
    return result;
}

QString StoredWritePath(const StoredFileSpec& file) {
    const QString path = PathOf(file);
    // value() gives a default Seen for an unseen path, so this always matches the choice
    // WriteStoredFile would make now.
    return SeenFiles().value(path).refused ? BesidePathOf(file) : path;
}

bool BesideWaiting(const StoredFileSpec& file) {
    // True only where the next write goes to the file itself, since only that write unlinks the
    // beside file.
    return !SeenFiles().value(PathOf(file)).refused && IsReadableFile(BesidePathOf(file));
}

// The notices are forgotten too, so each can be given once more.
void ForgetStoredFileReads() { SeenFiles().clear(); }

namespace {

// QSaveFile's temporary name: the file's name, a point and six letters or digits.
bool IsLeftoverOf(const QString& entry, const QString& name) {
    // For "1.txt", a leftover such as "1.txt.a1B2c3" is 5 + 1 + 6 = 12 characters long.
    constexpr int kRandomPart = 6;
    if (entry.size() != name.size() + 1 + kRandomPart || !entry.startsWith(name) || entry[name.size()] != u'.')
        return false;
    for (qsizetype i = name.size() + 1; i < entry.size(); ++i) {
        const char16_t c = entry[i].unicode();
        // ASCII letters and digits only; any other character rules the entry out.
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

bool SameFolder(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    // Compared by device and inode, so two spellings of one folder (a link, a relative path)
    // match; a folder that stat cannot reach matches nothing.
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

void RemoveWriteLeftovers() {
    // The data folder is the one the program's single-copy lock guards.
    const QString dataFolder = QFileInfo(PathOf(kLayoutFile)).absolutePath();
    QSet<QString> names;
    for (const QString& path : StoredFilePaths()) {
        const QFileInfo info(path);
        if (SameFolder(info.absolutePath(), dataFolder))
            names.insert(info.fileName());
    }
    // Hidden and system entries are listed as well; which entries are removed is decided below by
    // name and kind.
    const QStringList entries =
        QDir(dataFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const auto ours = [&entry](const QString& name) { return IsLeftoverOf(entry, name); };
        if (std::none_of(names.cbegin(), names.cend(), ours))
            continue;
        const QByteArray leftover = QFile::encodeName(dataFolder + QLatin1Char('/') + entry);
        struct stat info {};
        // lstat does not follow a link named like a leftover: only a regular file is unlinked, and
        // a failed unlink is passed over.
        if (::lstat(leftover.constData(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(leftover.constData());
    }
}

}  // namespace common
