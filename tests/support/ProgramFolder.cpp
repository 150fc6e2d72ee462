/*
 * Builds a test's own program folder in a temporary directory: the binary is copied in as brivna
 * beside a Bazy folder holding copies of the laid-down Bazy's files, and the program is started
 * there through XSession. Free helpers read and write whole files and convert between a stored
 * file's bytes and its CR LF lines.
 */
#include "tests/support/ProgramFolder.h"

#include "tests/support/XSession.h"

#include <QDir>
#include <QFile>

namespace testsupport {

ProgramFolder::ProgramFolder(const QString& binary, const QString& laidDownBazy) {
    // Each step needs the one before it (the copies go inside a valid temporary directory), so the
    // first failure returns with mReady left false.
    if (!mDir.isValid() || !QFile::copy(binary, this->binary()) ||
        !QDir().mkpath(mDir.filePath(QStringLiteral("Bazy"))))
        return;
    // Only plain files are copied, not subfolders; the first copy that fails leaves the folder not
    // ready.
    for (const QString& name : QDir(laidDownBazy).entryList(QDir::Files))
        if (!QFile::copy(laidDownBazy + QLatin1Char('/') + name, bazy(name)))
            return;
    mReady = true;
}

QString ProgramFolder::binary() const { return mDir.filePath(QStringLiteral("brivna")); }

QString ProgramFolder::bazy(const QString& name) const { return mDir.filePath(QStringLiteral("Bazy/") + name); }

std::unique_ptr<QProcess> ProgramFolder::start(const XSession& x, std::function<void()> childSetUp,
                                               const QStringList& environment, ProgramOutput output) const {
    return x.start(binary(), {}, mDir.path(), std::move(childSetUp), environment, output);
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

QList<QByteArray> StoredLines(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    // A final newline leaves an empty last element after the split; it is dropped, so "a\r\nb\r\n"
    // gives [a, b], and StoredFile turns that back into the same bytes.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    return lines;
}

QByteArray StoredFile(const QList<QByteArray>& lines) { return lines.join("\r\n") + "\r\n"; }

}  // namespace testsupport
