/*
 * Inspects a PDF's first page through pdftotext and pdftoppm, each run as a child process. Word
 * boxes are parsed from the -bbox HTML output, and the raster image is scanned pixel by pixel by
 * InkBox and HasRedInk using colour thresholds. WordsNamed filters the parsed words by exact text.
 * Failures give empty results instead of errors.
 */
#include "tests/support/PdfProbe.h"

#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

namespace {
bool Run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess process;
    process.start(program, args);
    // A tool that runs longer than 30 seconds is killed and reaped, and that counts as failure.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (out)
        *out = process.readAllStandardOutput();
    // Success needs a normal exit with code 0; the output is read even when it fails.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
}  // namespace

PdfPage ReadPdfWords(const QString& pdfPath) {
    PdfPage page;
    QByteArray html;
    // -f 1 -l 1 keeps only the first page, and "-" sends the HTML to standard output.
    if (!Run(QStringLiteral("pdftotext"), {"-bbox", "-f", "1", "-l", "1", pdfPath, "-"}, &html))
        return page;
    const QString text = QString::fromUtf8(html);
    static const QRegularExpression kPage(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    const QRegularExpressionMatch pm = kPage.match(text);
    if (!pm.hasMatch())
        return page;
    page.size = QSizeF(pm.captured(1).toDouble(), pm.captured(2).toDouble());
    static const QRegularExpression kWord(QStringLiteral(
        "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">(.*?)</word>"));
    for (auto it = kWord.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const double x0 = m.captured(1).toDouble();
        const double y0 = m.captured(2).toDouble();
        const double x1 = m.captured(3).toDouble();
        const double y1 = m.captured(4).toDouble();
        // The word text arrives HTML-escaped, so fromHtml decodes entities such as &amp;; the lazy
        // .*? stops at the first </word>.
        page.words.append(
            {QTextDocumentFragment::fromHtml(m.captured(5)).toPlainText(), QRectF(QPointF(x0, y0), QPointF(x1, y1))});
    }
    return page;
}

QImage RasterizePdf(const QString& pdfPath, int dpi) {
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    // -singlefile makes pdftoppm write base plus ".png" without a page-number suffix, which is the
    // name the load below depends on.
    const QString base = dir.filePath(QStringLiteral("page"));
    if (!Run(QStringLiteral("pdftoppm"),
             {"-r", QString::number(dpi), "-f", "1", "-l", "1", "-png", "-singlefile", pdfPath, base}))
        return {};
    // The limit is process-wide and holds for every later image read.
    QImageReader::setAllocationLimit(1024);  // megabytes: a whole page at 600 dpi
    // The image is loaded before dir goes out of scope and removes the file.
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

QRect InkBox(const QImage& image, const QRect& region) {
    // The region is clipped to the image so that every scan-line access stays in bounds.
    const QRect r = region.intersected(image.rect());
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // Reading pixels as QRgb requires a 32-bit format such as the RGB32 that RasterizePdf
        // returns.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = line[x];
            // Ink is any channel below 160, so colour counts as well as dark; (255,0,0) counts
            // through its green.
            if (qRed(c) < 160 || qGreen(c) < 160 || qBlue(c) < 160) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // right stays -1 when no pixel matched, which gives a null QRect.
    if (right < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool HasRedInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            // (200,50,50) counts as red; (200,120,50) does not, since its green exceeds 100.
            if (qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100)
                return true;
        }
    }
    return false;
}

QList<PdfWord> WordsNamed(const PdfPage& page, const QString& text) {
    QList<PdfWord> found;
    // Exact, case-sensitive match; page order is kept and duplicates are all returned.
    for (const PdfWord& w : page.words)
        if (w.text == text)
            found.append(w);
    return found;
}
