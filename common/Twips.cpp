#include "Twips.h"

#include <QRegularExpression>

#include <cmath>

namespace common {

std::optional<double> ParseTwips(const QString& slotText)
{
    static const QRegularExpression kNumber(
        QStringLiteral("^\\s*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))\\s*$"));
    const QRegularExpressionMatch m = kNumber.match(slotText);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = m.captured(1).toDouble(&ok);  // QString::toDouble is locale-free
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int TwipsToPixels(double twips, double dpi)
{
    return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

double PixelsToTwips(double pixels, double dpi)
{
    return pixels * kTwipsPerInch / dpi;
}

QTransform TwipsToDevice(double dpi)
{
    const double s = dpi / kTwipsPerInch;
    return QTransform::fromScale(s, s);
}

}  // namespace common
