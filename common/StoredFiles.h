#pragma once

// Every file the program stores, in one list, and the one way all of them are read and
// written. A stored file that is there but cannot be read (not a regular file, larger
// than its bound, not readable by the user) may still hold what the user had: it is
// never written over. Its writes go to the file beside it ("Bazy/9-new.txt" beside
// "Bazy/9.txt"), and its reads go on from there while it stays so. Once both can be
// read, the newer is taken (a name list takes the names of both), the user is told once,
// and the next write of the file itself, read back whole, removes the file beside it.

#include "common/StoredText.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace common {

enum class StoredFolder {
    Program,  // under the program's folder, whatever the working folder is
    Working,  // under the working folder at the moment of the read or write
};

enum class StoredKind {
    Record,  // a fixed set of values: of two readable copies the newer holds them all
    List,    // names added one by one: two readable copies are joined
};

struct StoredFileSpec {
    const char* name;  // under its folder, "Bazy/1.txt"
    StoredFolder folder;
    StoredKind kind;
    // How the messages name what it holds (UTF-8, lower case) and whether that takes a
    // plural verb, and when the program writes it.
    const char* holds;
    bool plural;
    const char* writtenWhen;
};

// clang-format off
inline constexpr std::array<StoredFileSpec, 9> kStoredFiles{{
    {"Bazy/1.txt", StoredFolder::Program, StoredKind::Record, "расположение полей и настройки", true,
     "при закрытии программы"},
    {"Bazy/2.txt", StoredFolder::Program, StoredKind::Record, "шрифт, начертание и размер", true,
     "при закрытии окна «Настройка теста»"},
    {"Bazy/9.txt", StoredFolder::Program, StoredKind::Record, "настройки", true, "при закрытии окна настроек"},
    {"Bazy/3.txt", StoredFolder::Working, StoredKind::List, "список имён", false, "при закрытии окна настроек"},
    {"Bazy/4.txt", StoredFolder::Working, StoredKind::List, "список имён", false, "при закрытии окна настроек"},
    {"Bazy/5.txt", StoredFolder::Working, StoredKind::List, "список имён", false, "при закрытии окна настроек"},
    {"Bazy/6.txt", StoredFolder::Working, StoredKind::List, "список имён", false, "при закрытии окна настроек"},
    {"Bazy/7.txt", StoredFolder::Working, StoredKind::List, "список имён", false, "при закрытии окна настроек"},
    {"Bazy/8.txt", StoredFolder::Working, StoredKind::List, "список имён", false, "при закрытии окна настроек"},
}};
// clang-format on

inline constexpr const StoredFileSpec& kLayoutFile = kStoredFiles[0];      // positions and settings
inline constexpr const StoredFileSpec& kTextFormatFile = kStoredFiles[1];  // the page's font
inline constexpr const StoredFileSpec& kSettingsFile = kStoredFiles[2];    // the settings window's values
inline constexpr int kNameLists = 6;
// The name list of signatory box 1 to 6: "Bazy/3.txt" to "Bazy/8.txt".
constexpr const StoredFileSpec& NameListFile(int box) { return kStoredFiles[2 + box]; }

// The file's full path at this moment, and the path of the file beside it
// (".../Bazy/1-new.txt").
QString PathOf(const StoredFileSpec& file);
QString BesidePathOf(const StoredFileSpec& file);
// Every stored file and every file beside one, as they are named now.
QStringList StoredFilePaths();

struct StoredRead {
    LinesRead read;  // the lines the reader goes on from, with the failure of their file
    QString source;  // that file: the stored file itself, or the file beside it
    // The stored file's own failure (missing, short, refused), also where the file beside
    // it was taken instead.
    std::optional<IoError> ownError;
    bool refused = false;  // the stored file is there but gave nothing: writes go beside it
    // Where the file beside it was there to be weighed: which file was taken and why,
    // the first time it is so in this run; empty otherwise.
    QString notice;
};

// `count` lines exactly (ReadExactLines), or every line when `count` is negative.
StoredRead ReadStoredFile(const StoredFileSpec& file, int count = -1);

// What a reader that found the stored file refused, with no file beside it, says after
// its own account of what stands instead.
QString NotOverwrittenNotice(const StoredFileSpec& file);

struct StoredWrite {
    std::optional<IoError> error;
    // Written beside the stored file, or a file beside it that could not be removed: the
    // first time it is so in this run; empty otherwise.
    QString notice;
};

// Written whole: beside the stored file where its last read found it refused, else the
// file itself, whose file beside it is then removed.
StoredWrite WriteStoredFile(const StoredFileSpec& file, const QStringList& values);
// The path the next write of the file goes to.
QString StoredWritePath(const StoredFileSpec& file);
// A file beside the stored file that the next write of the file itself removes: what it
// holds is then in the file. A list whose writes are otherwise skipped is written anyway.
bool BesideWaiting(const StoredFileSpec& file);

// Back to the state before the first read, as for a new run.
void ForgetStoredFileReads();

// For the start of the program, once no other copy of it runs on the data folder: the
// temporary files a write killed before its rename left there ("1.txt.a1B2c3") are
// removed. Only the program's data folder is cleaned: a working folder elsewhere may be
// another copy's.
void RemoveWriteLeftovers();

}  // namespace common
