/*
 * Turns a stored coordinate's text into a number of twips and twips into pixels or a painter
 * scale. Both conversions multiply by dpi / kTwipsPerInch, so 1440 twips are one inch at any
 * resolution.
 */
#include "common/Twips.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace common {

std::optional<double> ParseTwips(const QString& slotText) {
    // Anchored with only blanks allowed around it, so "12.", ".5" and "-3" pass, while "1e3",
    // "12px" and "" give nullopt.
    static const QRegularExpression kNumber(QStringLiteral("^\\s*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))\\s*$"));
    const QRegularExpressionMatch m = kNumber.match(slotText);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = m.captured(1).toDouble(&ok);  // QString::toDouble is locale-free
    // An infinite or otherwise unusable result is refused too.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int TwipsToPixels(double twips, double dpi) {
    // Saturates instead of wrapping: a far-off coordinate stays far off.
    const double pixels = std::round(twips * dpi / kTwipsPerInch);
    // Written as a negation so that a NaN product also lands here. Example: 1440 twips at 96 dpi
    // round to 96 pixels.
    if (!(pixels > double(std::numeric_limits<int>::min())))
        return std::numeric_limits<int>::min();
    if (pixels >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(pixels);
}

QTransform TwipsToDevice(double dpi) {
    const double s = dpi / kTwipsPerInch;
    return QTransform::fromScale(s, s);
}

}  // namespace common
