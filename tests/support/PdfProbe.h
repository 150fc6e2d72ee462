#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

// Reads what a PDF put on its first page, with poppler's tools.
struct PdfWord {
    QString text;
    QRectF box;  // points from the page's top-left corner
};

struct PdfPage {
    QSizeF size;  // points
    QList<PdfWord> words;
};

// pdftotext -bbox; an empty page size means the tool failed.
PdfPage ReadPdfWords(const QString& pdfPath);

// pdftoppm at the given resolution; a null image means the tool failed.
QImage RasterizePdf(const QString& pdfPath, int dpi);

// The bounding box of the pixels that are not white within the region, in pixels;
// empty when the region holds no ink.
QRect InkBox(const QImage& image, const QRect& region);

// Whether any pixel is clearly red: strong red, little green and blue.
bool HasRedInk(const QImage& image);

// The words whose text equals the given text.
QList<PdfWord> WordsNamed(const PdfPage& page, const QString& text);

// Points to millimetres.
inline double PtToMm(double pt) { return pt * 25.4 / 72.0; }
