/*
 * Prints the preview page through a destination, which a test may supply through Source() and is
 * otherwise DefaultPrinter(). PrintOnDestination asks the destination for its paper on a waiting
 * thread and uses FieldsOutside to find the fields whose ink passes the printable area. It lets
 * printAnyway decide about those, draws the page with PagePdf and PrintPage into an in-memory PDF
 * at kPageDpi, and hands the bytes over. Each destination step holds the destination through a
 * shared pointer, so a step left running past its limit plus kGrace can still use it after
 * abandon(). Failures come back as text for the window to show.
 */
#include "preview/Printing.h"

#include "preview/BusyWait.h"

#include "common/Twips.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace preview {

namespace {
// Empty until SetDestinationSource is given a function, and again after an empty one; while empty,
// PrintOnDestination uses DefaultPrinter().
DestinationSource& Source() {
    static DestinationSource source;
    return source;
}

// Past a step's own limit the window thread waits this much longer for the step to
// give up by itself, before it leaves it behind.
constexpr std::chrono::seconds kGrace{1};

// The page's resolution on paper: fine enough that no place is rounded visibly.
constexpr int kPageDpi = 1200;
}  // namespace

QString NoAnswerFromPrintSystem() {
    return QStringLiteral("Система печати не отвечает: служба печати (CUPS) не запущена или недоступна.");
}

// The job number is checked before cancelled, so with no known job the cancelled flag is ignored
// and the user is asked to look for a job titled kJobTitle in the queue.
QString StoppedAnsweringDuringHandOver(const QString& printer, int job, bool cancelled) {
    QString note;
    if (job <= 0)
        note = QStringLiteral(
                   "Если в очереди %1 появится задание «%2», удалите его, иначе оно может напечататься "
                   "позже.")
                   .arg(printer.isEmpty() ? QStringLiteral("принтера") : QStringLiteral("принтера «%1»").arg(printer),
                        QLatin1String(kJobTitle));
    else if (cancelled)
        note = QStringLiteral("Задание %1 на принтере «%2» отменено.").arg(job).arg(printer);
    else
        note = QStringLiteral(
                   "Задание %1 на принтере «%2» отменить не удалось: удалите его из очереди принтера "
                   "сами, иначе оно может напечататься позже.")
                   .arg(job)
                   .arg(printer);
    return QStringLiteral(
               "Система печати перестала отвечать, пока ей передавалась страница. %1 Проверьте, работает "
               "ли служба печати (CUPS), и напечатайте страницу ещё раз.")
        .arg(note);
}

void SetDestinationSource(DestinationSource source) { Source() = std::move(source); }

// The area is turned from points into twips, the unit of the fields' boxes. For example, a field
// whose ink ends 80 twips past the right edge and inside the bottom edge is listed with pastRight
// 80 and pastBottom 0.
std::vector<FieldOutside> FieldsOutside(const Paper& paper, const PageFields& fields, const QFont& defaultFont) {
    const QSizeF area = paper.printable() * common::kTwipsPerPoint;
    std::vector<FieldOutside> outside;
    for (const common::PreviewField& field : fields) {
        // The ink is cut off at the box: a box inside the area needs no measuring.
        if (field.left + field.width <= area.width() && field.top + field.height <= area.height())
            continue;
        // Measured at the resolution PagePdf draws at, so the ink found matches the ink printed.
        const QRectF ink = FieldInk(field, defaultFont, kPageDpi);
        if (ink.isEmpty())
            continue;
        const double pastRight = std::max(0.0, ink.right() - area.width());
        const double pastBottom = std::max(0.0, ink.bottom() - area.height());
        // A box that passes an edge while its ink stays inside is not listed.
        if (pastRight > 0 || pastBottom > 0)
            outside.push_back({field.caption, pastRight, pastBottom});
    }
    return outside;
}

PrintResult PrintOnDestination(const PageFields& fields, const QFont& defaultFont, const PrintAnyway& printAnyway) {
    const std::shared_ptr<PrintDestination> destination = Source() ? Source()() : DefaultPrinter();
    std::optional<std::variant<Paper, QString>> found;
    std::vector<FieldOutside> outside;
    {
        // The block ends the busy cursor before printAnyway puts up its question.
        const BusyCursor cursor;  // also while the ink is measured
        // Each step holds the destination, which it may outlive this call with.
        found = RunWhileBusy<std::variant<Paper, QString>>([destination] { return destination->paper(); },
                                                           destination->paperLimit() + kGrace);
        // No result means the wait ran out: the step is told to stop and the user is told the
        // print system gave no answer.
        if (!found) {
            destination->abandon();
            return NoAnswerFromPrintSystem();
        }
        if (const QString* failure = std::get_if<QString>(&*found))
            return *failure;
        outside = FieldsOutside(std::get<Paper>(*found), fields, defaultFont);
    }
    // Here found holds a Paper, since both other outcomes returned.
    const Paper& paper = std::get<Paper>(*found);
    if (!outside.empty() && !printAnyway(paper, outside))
        return NotPrinted{};

    const BusyCursor cursor;  // also while the page is drawn
    const std::variant<QByteArray, QString> pdf = PagePdf(paper, fields, defaultFont);
    if (const QString* failure = std::get_if<QString>(&pdf))
        return *failure;
    // The outer optional is empty when the wait ran out; the inner one holds the destination's
    // failure, if any.
    const std::optional<std::optional<QString>> sent = RunWhileBusy<std::optional<QString>>(
        [destination, bytes = std::get<QByteArray>(pdf)] { return destination->send(bytes); },
        destination->handOverLimit() + kGrace);
    if (!sent) {
        destination->abandon();
        // Neither the printer nor a job is known here, so the message asks the user to check the
        // queue.
        return StoppedAnsweringDuringHandOver(QString(), 0, false);
    }
    if (*sent)
        return **sent;
    return Sent{};
}

std::variant<QByteArray, QString> PagePdf(const Paper& paper, const PageFields& fields, const QFont& defaultFont) {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kPageDpi);
        writer.setTitle(QLatin1String(kJobTitle));
        writer.setCreator(QStringLiteral("Brivna"));
        // The printer's own size, not the nearest size Qt knows by name.
        const QPageLayout layout(QPageSize(paper.size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                 QPageLayout::Portrait, paper.margins, QPageLayout::Point);
        // A layout that is invalid or that the writer refuses ends with a message and no PDF.
        if (!layout.isValid() || !writer.setPageLayout(layout))
            return QStringLiteral("Размер бумаги принтера не подходит для страницы.");
        if (std::optional<QString> failure = PrintPage(writer, fields, defaultFont))
            return *failure;
    }
    return bytes;
}

std::optional<QString> PrintPage(QPagedPaintDevice& device, const PageFields& fields, const QFont& defaultFont) {
    QPainter painter;
    if (!painter.begin(&device))
        return QStringLiteral("Не удалось начать печать.");
    // The device's logical resolution is kPageDpi for the PDF writer, so a field's twips land
    // where FieldsOutside measured them.
    PaintFields(painter, fields, common::TwipsToDevice(device.logicalDpiX()), defaultFont);
    if (!painter.end())
        return QStringLiteral("Страницу не удалось подготовить к печати.");
    return std::nullopt;
}

}  // namespace preview
