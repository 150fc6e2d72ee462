#pragma once

// Reads XML Spreadsheet 2003 workbooks (the "Таблица XML 2003" of the office
// suite, namespace urn:schemas-microsoft-com:office:spreadsheet) with libxml2's
// SAX2 push parser.

#include "students/Workbook.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

namespace students {

// Files above this size are refused before they are read (bytes).
inline constexpr qint64 kMaxWorkbookFileSize = 512LL * 1024 * 1024;
// More worksheets than this are refused: each costs memory however small
// its element in the file.
inline constexpr int kMaxWorksheets = 4096;
// Elements nested deeper than this are refused; the office suite writes fewer than 10.
inline constexpr int kMaxElementDepth = 256;

struct WorkbookError {
    QString path;
    QString reason;   // in Russian, for the user
    qint64 line = 0;  // 1-based place in the file where known, else 0
    qint64 column = 0;

    // The whole message for a message box: the file and the reason.
    QString message() const;
};

// Called between the pieces of the file handed to the parser: bytes read so
// far and the file's size in bytes (0 when the device cannot tell).
using ReadProgress = std::function<void(qint64 read, qint64 total)>;

// On success fills `workbook` (replacing what it held) and returns nothing.
std::optional<WorkbookError> ReadWorkbookFile(const QString& path, Workbook& workbook,
                                              const ReadProgress& progress = {});
std::optional<WorkbookError> ReadWorkbook(const QByteArray& bytes, const QString& path, Workbook& workbook);
std::optional<WorkbookError> ReadWorkbook(QIODevice& device, const QString& path, Workbook& workbook,
                                          const ReadProgress& progress = {});

// The reason given when a workbook has no StudentSheet, for the caller's message.
WorkbookError MissingStudentSheetError(const QString& path);

}  // namespace students
