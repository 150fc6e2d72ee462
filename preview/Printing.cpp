#include "Printing.h"

#include "common/Twips.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace preview {

namespace {
PrinterSource& Source()
{
    static PrinterSource source;
    return source;
}
}  // namespace

OpenedPrinter DefaultPrinter()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return {nullptr, QStringLiteral("В системе не настроен принтер по умолчанию.")};
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // Qt keeps its own margins unless told otherwise; the printer's minimum margins put
    // the origin at the corner of the printable area.
    printer->setFullPage(false);
    printer->setPageMargins(printer->pageLayout().minimumMargins(), printer->pageLayout().units());
    printer->setDocName(QStringLiteral("Brivna"));
    return {std::move(printer), QString()};
}

void SetPrinterSource(PrinterSource source)
{
    Source() = std::move(source);
}

OpenedPrinter OpenPagePrinter()
{
    return Source() ? Source()() : DefaultPrinter();
}

std::optional<QString> PrintPage(QPrinter& printer, const PageFields& fields,
                                 const QFont& defaultFont, const PageInks& inks)
{
    QPainter painter;
    if (!painter.begin(&printer)) {
        const QString name = printer.printerName().isEmpty() ? printer.outputFileName()
                                                             : printer.printerName();
        return QStringLiteral("Не удалось начать печать на принтере «%1».").arg(name);
    }
    PaintFields(painter, fields, common::TwipsToDevice(printer.resolution()), defaultFont, inks);
    if (!painter.end())
        return QStringLiteral("Принтер не принял страницу.");
    if (printer.printerState() == QPrinter::Error)
        return QStringLiteral("Принтер сообщил об ошибке.");
    return std::nullopt;
}

}  // namespace preview
