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
#include <vector>

class QPagedPaintDevice;

namespace preview {

// The sheet a page is printed on: its size and the margins from each of its edges to the
// area the printer can print on, in points.
struct Paper {
    QSizeF size;
    QMarginsF margins;
    QSizeF printable() const { return size.shrunkBy(margins); }
};

// The title of the page's PDF and of its job in the printer's queue.
inline constexpr char kJobTitle[] = "Brivna";

// Where the print button sends the page: a printer, or in tests a file. Its two steps run
// on a thread of their own while the windows wait, each within its own time limit.
class PrintDestination {
public:
    virtual ~PrintDestination() = default;
    // The paper the printer is set to, or why the page cannot go there.
    virtual std::variant<Paper, QString> paper() = 0;
    // Hands the page over as a PDF laid on that paper; the failure, if any. A hand-over
    // cut short is a failure: the page did not reach the printer whole.
    virtual std::optional<QString> send(const QByteArray& pdf) = 0;
    virtual std::chrono::milliseconds paperLimit() const = 0;
    // The whole of send(), also what it does after a cut (cancelling the job).
    virtual std::chrono::milliseconds handOverLimit() const = 0;
    // The wait is over while a step still runs: it should end as soon as it can. Called
    // from the window thread.
    virtual void abandon() {}
};

// What the user is told when the print system is not running or does not answer at all.
QString NoAnswerFromPrintSystem();

// What the user is told when the print system stopped answering while the page was
// handed over: of the printer (empty: not known) and of the job it holds (0: not known,
// the server may hold one without having said so), whether it was cancelled.
QString StoppedAnsweringDuringHandOver(const QString& printer, int job, bool cancelled);

// How long the default printer's steps may take.
struct CupsLimits {
    // Finding the default printer and its paper: a server that is up answers at once.
    std::chrono::milliseconds paper = std::chrono::seconds(5);
    // Handing the job over: a remote queue may take its time to take a page, but not forever.
    std::chrono::milliseconds handOver = std::chrono::seconds(30);
    // Cancelling a job that a cut hand-over left behind, on a connection of its own.
    std::chrono::milliseconds cancel = std::chrono::seconds(5);
};

// The system's default printer through the print system, with the user's own options
// for it.
std::shared_ptr<PrintDestination> DefaultPrinter(const CupsLimits& limits = {});

// Tests route the page to a file; an empty function puts back the default printer.
using DestinationSource = std::function<std::shared_ptr<PrintDestination>()>;
void SetDestinationSource(DestinationSource source);

// A field whose ink falls past an edge of the paper's printable area, by at most so
// many twips. The page starts at the area's top left corner and no field lies left of or
// above it, so only the right and the bottom edge can be passed.
struct FieldOutside {
    QString caption;
    double pastRight = 0;
    double pastBottom = 0;
};

// The fields that would not reach the paper whole, in the order of the field table.
std::vector<FieldOutside> FieldsOutside(const Paper& paper, const PageFields& fields, const QFont& defaultFont);

// Asked when some fields would not reach the paper whole: true to print all the same.
using PrintAnyway = std::function<bool(const Paper& paper, const std::vector<FieldOutside>& outside)>;

// How a print ended: handed over, left off at the user's answer, or failed (why).
struct Sent {};
struct NotPrinted {};
using PrintResult = std::variant<Sent, NotPrinted, QString>;

// Finds the destination's paper, asks printAnyway where the page does not fit it, then
// lays the page on that paper and hands it over. The windows wait with the busy cursor
// during the two steps with the destination, not while the question is up.
PrintResult PrintOnDestination(const PageFields& fields, const QFont& defaultFont, const PrintAnyway& printAnyway);

// The page as a one-page PDF on the paper, at 1:1 from the corner of its printable area.
std::variant<QByteArray, QString> PagePdf(const Paper& paper, const PageFields& fields, const QFont& defaultFont);

// Prints the page at 1:1 from the device's origin: a point x, y twips from the page's
// top-left corner lands x, y twips from the origin. Returns the failure, if any.
std::optional<QString> PrintPage(QPagedPaintDevice& device, const PageFields& fields, const QFont& defaultFont);

}  // namespace preview
