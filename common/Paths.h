#pragma once

#include <QString>

namespace common {

// The folder of the program's executable, where "Bazy/1.txt", "Bazy/2.txt" and
// "Bazy/9.txt" lie, whatever the working folder is.
QString ProgramFolder();
// Tests point the program at a folder of their own.
void SetProgramFolder(const QString& folder);

// A file named under the program's folder ("Bazy/1.txt").
QString ProgramFile(const QString& name);
// A file named relative to the working folder at this moment ("Bazy\\3.txt"): the
// backslash is a path separator here as well.
QString WorkingFile(const QString& name);

}  // namespace common
