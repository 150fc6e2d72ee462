#pragma once

// A program folder of a test's own: a copy of the binary beside a copy of the laid-down
// Bazy, so the program reads and writes only the test's files.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace testsupport {

class XSession;

class ProgramFolder {
public:
    ProgramFolder(const QString& binary, const QString& laidDownBazy);

    bool ready() const { return mReady; }
    QString path() const { return mDir.path(); }
    QString binary() const;
    QString bazy(const QString& name) const;  // a file in the folder's Bazy

    // Starts the program in this folder (also its working folder) on the session's display;
    // it gets SIGTERM when the test process ends.
    // `childSetUp` runs in the child between fork and exec (limits, signal dispositions);
    // `environment` adds or replaces variables ("TMPDIR=/elsewhere").
    std::unique_ptr<QProcess> start(const XSession& x, std::function<void()> childSetUp = {},
                                    const QStringList& environment = {}) const;

private:
    QTemporaryDir mDir;
    bool mReady = false;
};

QByteArray ReadBytes(const QString& path);  // "<missing>" when the file cannot be read
bool WriteBytes(const QString& path, const QByteArray& bytes);

}  // namespace testsupport
