#pragma once

#include "preview/PagePainter.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPrinter;

namespace preview {

// A printer ready for the page, or the reason there is none.
struct OpenedPrinter {
    std::unique_ptr<QPrinter> printer;
    QString error;
};

// The system's default printer at high resolution, with its page origin at the
// corner of the printable area and the printer's own page settings.
OpenedPrinter DefaultPrinter();

// Where the print button sends the page. Tests route it to a file; an empty function
// puts back the default printer.
using PrinterSource = std::function<OpenedPrinter()>;
void SetPrinterSource(PrinterSource source);
OpenedPrinter OpenPagePrinter();

// Prints the page at 1:1 from the printer's origin: a point x, y twips from the page's
// top-left corner lands x, y twips from the origin. Returns the failure, if any.
std::optional<QString> PrintPage(QPrinter& printer, const PageFields& fields, const QFont& defaultFont,
                                 const PageInks& inks);

}  // namespace preview
