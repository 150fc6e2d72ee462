#include "preview/Printing.h"

#include "common/Twips.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#ifdef BRIVNA_WITH_CUPS
#include <cups/cups.h>
#endif

namespace preview {

namespace {
PrinterSource& Source() {
    static PrinterSource source;
    return source;
}

// Whether the print system answers at all; without CUPS there is no way to ask, and Qt's
// own answer stands.
bool PrintSystemAnswers() {
#ifdef BRIVNA_WITH_CUPS
    // The server the user's settings name (CUPS_SERVER, client.conf or the local socket).
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http)
        return false;
    httpClose(http);
#endif
    return true;
}

// Qt hands the job to CUPS inside QPainter::end() and drops CUPS's answer; the answer
// stays behind as the last error of this thread's CUPS calls. The reason the job was
// refused, if it was.
std::optional<QString> JobRefusal() {
#ifdef BRIVNA_WITH_CUPS
    if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        return QString::fromUtf8(cupsLastErrorString());
#endif
    return std::nullopt;
}
}  // namespace

OpenedPrinter DefaultPrinter() {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull() && !PrintSystemAnswers())
        return {nullptr,
                QStringLiteral("Система печати не отвечает: служба печати (CUPS) не запущена или недоступна.")};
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

void SetPrinterSource(PrinterSource source) { Source() = std::move(source); }

OpenedPrinter OpenPagePrinter() { return Source() ? Source()() : DefaultPrinter(); }

std::optional<QString> PrintPage(QPrinter& printer, const PageFields& fields, const QFont& defaultFont,
                                 const PageInks& inks) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        const QString name = printer.printerName().isEmpty() ? printer.outputFileName() : printer.printerName();
        return QStringLiteral("Не удалось начать печать на принтере «%1».").arg(name);
    }
    PaintFields(painter, fields, common::TwipsToDevice(printer.resolution()), defaultFont, inks);
    if (!painter.end())
        return QStringLiteral("Принтер не принял страницу.");
    // Only a job for a print queue goes through the print system; a file is written here.
    if (printer.outputFormat() == QPrinter::NativeFormat && printer.outputFileName().isEmpty()) {
        if (const std::optional<QString> reason = JobRefusal())
            return QStringLiteral("Принтер «%1» не принял задание: %2").arg(printer.printerName(), *reason);
    }
    if (printer.printerState() == QPrinter::Error)
        return QStringLiteral("Принтер сообщил об ошибке.");
    return std::nullopt;
}

}  // namespace preview
