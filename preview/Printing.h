#pragma once

#include "preview/PagePainter.h"

#include <QByteArray>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QPagedPaintDevice;

namespace preview {

// The sheet a page is printed on: its size and the margins from each of its edges to the
// area the printer can print on, in points.
struct Paper {
    QSizeF size;
    QMarginsF margins;
};

// Where the print button sends the page: a printer, or in tests a file. Its two steps run
// on a thread of their own while the windows wait, each within its own time limit.
class PrintDestination {
public:
    virtual ~PrintDestination() = default;
    // The paper the printer is set to, or why the page cannot go there.
    virtual std::variant<Paper, QString> paper() = 0;
    // Hands the page over as a PDF laid on that paper; the failure, if any.
    virtual std::optional<QString> send(const QByteArray& pdf) = 0;
    virtual std::chrono::milliseconds paperLimit() const = 0;
    virtual std::chrono::milliseconds handOverLimit() const = 0;
    // The wait is over while a step still runs: it should end as soon as it can. Called
    // from the window thread.
    virtual void abandon() {}
};

// What the user is told when the print system does not answer in time.
QString NoAnswerFromPrintSystem();

// The system's default printer through the print system.
std::shared_ptr<PrintDestination> DefaultPrinter();

// Tests route the page to a file; an empty function puts back the default printer.
using DestinationSource = std::function<std::shared_ptr<PrintDestination>()>;
void SetDestinationSource(DestinationSource source);

// Lays the page on the destination's paper and hands it over, the windows waiting with
// the busy cursor meanwhile. Returns the failure, if any.
std::optional<QString> PrintOnDestination(const PageFields& fields, const QFont& defaultFont);

// The page as a one-page PDF on the paper, at 1:1 from the corner of its printable area.
std::variant<QByteArray, QString> PagePdf(const Paper& paper, const PageFields& fields, const QFont& defaultFont);

// Prints the page at 1:1 from the device's origin: a point x, y twips from the page's
// top-left corner lands x, y twips from the origin. Returns the failure, if any.
std::optional<QString> PrintPage(QPagedPaintDevice& device, const PageFields& fields, const QFont& defaultFont);

}  // namespace preview
