#include "tests/support/ProgramFolder.h"

#include "tests/support/XSession.h"

#include <QDir>
#include <QFile>

namespace testsupport {

ProgramFolder::ProgramFolder(const QString& binary, const QString& laidDownBazy) {
    if (!mDir.isValid() || !QFile::copy(binary, this->binary()) ||
        !QDir().mkpath(mDir.filePath(QStringLiteral("Bazy"))))
        return;
    for (const QString& name : QDir(laidDownBazy).entryList(QDir::Files))
        if (!QFile::copy(laidDownBazy + QLatin1Char('/') + name, bazy(name)))
            return;
    mReady = true;
}

QString ProgramFolder::binary() const { return mDir.filePath(QStringLiteral("brivna")); }

QString ProgramFolder::bazy(const QString& name) const { return mDir.filePath(QStringLiteral("Bazy/") + name); }

std::unique_ptr<QProcess> ProgramFolder::start(const XSession& x, std::function<void()> childSetUp,
                                               const QStringList& environment) const {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment variables = x.environment();
    for (const QString& variable : environment)
        variables.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    process->setProcessEnvironment(variables);
    process->setWorkingDirectory(mDir.path());
    // The program ends with the test, as its X server does.
    process->setChildProcessModifier([endsWithTest = EndsWithThisProcess(), childSetUp = std::move(childSetUp)] {
        endsWithTest();
        if (childSetUp)
            childSetUp();
    });
    process->start(binary(), {});
    process->waitForStarted(10000);
    return process;
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

}  // namespace testsupport
