#include "preview/Printing.h"

#include "preview/BusyWait.h"

#include "common/Twips.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace preview {

namespace {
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

void SetDestinationSource(DestinationSource source) { Source() = std::move(source); }

std::optional<QString> PrintOnDestination(const PageFields& fields, const QFont& defaultFont) {
    const BusyCursor cursor;  // also while the page is drawn between the two steps
    const std::shared_ptr<PrintDestination> destination = Source() ? Source()() : DefaultPrinter();
    // Each step holds the destination, which it may outlive this call with.
    const std::optional<std::variant<Paper, QString>> paper = RunWhileBusy<std::variant<Paper, QString>>(
        [destination] { return destination->paper(); }, destination->paperLimit() + kGrace);
    if (!paper) {
        destination->abandon();
        return NoAnswerFromPrintSystem();
    }
    if (const QString* failure = std::get_if<QString>(&*paper))
        return *failure;

    const std::variant<QByteArray, QString> pdf = PagePdf(std::get<Paper>(*paper), fields, defaultFont);
    if (const QString* failure = std::get_if<QString>(&pdf))
        return *failure;

    const std::optional<std::optional<QString>> sent = RunWhileBusy<std::optional<QString>>(
        [destination, bytes = std::get<QByteArray>(pdf)] { return destination->send(bytes); },
        destination->handOverLimit() + kGrace);
    if (!sent) {
        destination->abandon();
        return NoAnswerFromPrintSystem();
    }
    return *sent;
}

std::variant<QByteArray, QString> PagePdf(const Paper& paper, const PageFields& fields, const QFont& defaultFont) {
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kPageDpi);
        writer.setTitle(QStringLiteral("Brivna"));
        writer.setCreator(QStringLiteral("Brivna"));
        // The printer's own size, not the nearest size Qt knows by name.
        const QPageLayout layout(QPageSize(paper.size, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                 QPageLayout::Portrait, paper.margins, QPageLayout::Point);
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
    PaintFields(painter, fields, common::TwipsToDevice(device.logicalDpiX()), defaultFont);
    if (!painter.end())
        return QStringLiteral("Страницу не удалось подготовить к печати.");
    return std::nullopt;
}

}  // namespace preview
