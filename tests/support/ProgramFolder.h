#pragma once

// A program folder of a test's own: a copy of the binary beside a copy of the laid-down
// Bazy, so the program reads and writes only the test's files.

#include "tests/support/XSession.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace testsupport {

class ProgramFolder {
public:
    ProgramFolder(const QString& binary, const QString& laidDownBazy);

    bool ready() const { return mReady; }
    QString path() const { return mDir.path(); }
    QString binary() const;
    QString bazy(const QString& name) const;  // a file in the folder's Bazy

    // Starts the program in this folder (also its working folder) on the session's display,
    // as XSession::start starts a program.
    std::unique_ptr<QProcess> start(const XSession& x, std::function<void()> childSetUp = {},
                                    const QStringList& environment = {},
                                    ProgramOutput output = ProgramOutput::Forwarded) const;

private:
    QTemporaryDir mDir;
    bool mReady = false;
};

QByteArray ReadBytes(const QString& path);  // "<missing>" when the file cannot be read
bool WriteBytes(const QString& path, const QByteArray& bytes);
// A stored file's lines without their CR LF, and lines joined as a stored file holds them.
QList<QByteArray> StoredLines(const QByteArray& bytes);
QByteArray StoredFile(const QList<QByteArray>& lines);

}  // namespace testsupport
