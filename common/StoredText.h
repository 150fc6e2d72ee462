#pragma once

// The program's stored files: single-byte KZ-1048 text, one value per line, every line
// ended by CR LF, no header. Readers and writers work on bytes so that a round trip can
// be checked without a disk; the file functions add only the opening and the atomic
// replacement.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace common {

// A failure to read or write a stored file, with what a user needs to find it.
struct IoError {
    QString path;
    int line = 0;  // 1-based line the failure concerns; 0 when it is about the whole file
    QString reason;
    QString message() const;
};

// KZ-1048 through iconv (glibc calls it RK1048). A character that the code page lacks
// gives nullopt: stored text must never silently turn into '?'.
std::optional<QByteArray> EncodeKz1048(const QString& text);
// Every byte decodes; the one byte the code page leaves undefined maps to a private-use
// character that EncodeKz1048 turns back into the same byte, so a file read and written
// again keeps its bytes.
QString DecodeKz1048(const QByteArray& bytes);
bool IsKz1048Representable(const QString& text);

// Splits stored text into lines. CR LF ends a line; a lone LF or CR does too, so a file
// edited with another editor still reads line by line. A last line without its line end
// is a line; nothing after the last line end is not.
QStringList SplitStoredLines(const QByteArray& bytes);
// Each value encoded and followed by CR LF. A line break inside a value becomes a blank,
// so the text always has exactly as many lines as values. nullopt when a value holds a
// character that KZ-1048 cannot store (`badIndex` then tells which, 0-based).
std::optional<QByteArray> JoinStoredLines(const QStringList& values, int* badIndex = nullptr);

// The reason of a failed system call as the user reads it: Russian for the failures a
// stored file meets (no such file, no permission, ...), the system's own text otherwise.
QString SystemErrorText(int errorNumber);

// The bound on a stored file's size, far beyond what a school's files reach (the layout
// file holds a few kilobytes, a name list of 300,000 names 3.3 MB): a larger file is
// refused before it is read, so that no giant file can fill the memory. A name list of
// 16 MB (about 1.2 million names) still opens the settings window within seconds.
inline constexpr qint64 kMaxStoredFileBytes = qint64(16) << 20;

struct LinesRead {
    QStringList lines;
    std::optional<IoError> error;
    bool missing = false;  // the file does not exist (error is set too)
    // The file is there but gave no line: not a regular file (a folder, a device, a
    // FIFO), larger than its bound, or not readable.
    bool unreadable() const { return error && !missing && error->line == 0; }
};

// Why what stands at `path` can be no stored file (a folder, a device, a FIFO, a socket);
// empty for a regular file, and where nothing is there.
QString KindRefusal(const QString& path);

struct BytesRead {
    QByteArray bytes;
    std::optional<IoError> error;
    bool missing = false;  // the file does not exist (error is set too)
};

// The whole file's bytes. Only a regular file of at most `maxBytes` is read; anything
// else is refused without waiting (a FIFO) and without reading on (a device that never
// ends).
BytesRead ReadStoredBytes(const QString& path, qint64 maxBytes = kMaxStoredFileBytes);
// All lines of the file, up to its end. Only a regular file of at most `maxBytes` is
// read; anything else is refused without waiting (a FIFO) and without reading on (a
// device that never ends).
LinesRead ReadAllLines(const QString& path, qint64 maxBytes = kMaxStoredFileBytes);
// Exactly `count` lines: a shorter file is an error naming the first missing line, with
// the lines it has; lines after `count` are ignored. Bounded as ReadAllLines.
LinesRead ReadExactLines(const QString& path, int count, qint64 maxBytes = kMaxStoredFileBytes);

// Builds the whole text first, then replaces the file atomically: a failed or interrupted
// write leaves the old file as it was. Where the folder refuses a new file but the file
// itself may be written, it is written in place and read back. Before that write the old
// bytes are kept in a copy outside the folder (the user's cache folder, else the temporary
// folder), written whole and flushed to the disk together with what the write means to
// leave (the file's device and inode, the new bytes, the time of its truncation), and
// removed once the new bytes are read back; a write that fails gets the old bytes written
// back, and the error says whether that worked. The folder is not created. A failure's
// reason says what the system said (no room on the disk, no right to write, ...).
std::optional<IoError> WriteLinesAtomically(const QString& path, const QStringList& values);

// For the start of the program: where a write in place of this file was cut off (the
// program killed, the machine stopped) and its copy is left, the file gets the old bytes
// back from the copy, but only while it is exactly what the cut left: the same file (not
// one put at its path since), not changed since the write, holding the start of the bytes
// the write meant (the empty file included) and not all of them. Any other file (whole,
// written by somebody else, replaced) is left as it is and the copy dropped without a word.
// What the user is to be told; nullopt when the file needed nothing. The copy is kept
// where the old bytes could not be put back.
std::optional<QString> RestoreInterruptedWrite(const QString& path);

}  // namespace common
