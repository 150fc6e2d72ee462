/*
 * Builds paths under the program's folder, or a folder set in its place, and under the working
 * folder, with backslashes in names read as separators.
 */
#include "common/Paths.h"

#include <QCoreApplication>
#include <QDir>

namespace common {

namespace {
QString& Override() {
    static QString folder;
    return folder;
}

QString WithSlashes(QString name) { return name.replace(QLatin1Char('\\'), QLatin1Char('/')); }
}  // namespace

QString ProgramFolder() {
    // An empty override, as at start, falls back to the executable's folder.
    if (!Override().isEmpty())
        return Override();
    return QCoreApplication::applicationDirPath();
}

void SetProgramFolder(const QString& folder) { Override() = folder; }

QString ProgramFile(const QString& name) { return ProgramFolder() + QLatin1Char('/') + WithSlashes(name); }

QString WorkingFile(const QString& name) { return QDir::current().filePath(WithSlashes(name)); }

}  // namespace common
