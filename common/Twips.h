#pragma once

#include <QString>
#include <QTransform>

#include <optional>

namespace common {

// Positions and sizes of the page are in twips: 1/1440 inch, 20 twips to the point.
inline constexpr double kTwipsPerInch = 1440.0;
inline constexpr double kTwipsPerPoint = 20.0;

// A stored coordinate is decimal text ("480", "10800"). Blanks around the number are
// tolerated; an optional sign and a decimal fraction are accepted. Empty text or text
// that is not a number gives nullopt, so the caller can keep the coordinate it had.
std::optional<double> ParseTwips(const QString& slotText);

// The one conversion from twips to widget pixels, at the screen's logical DPI
// (15 twips per pixel at 96 dpi).
int TwipsToPixels(double twips, double dpi);

// The painter transform from twips to a device of the given resolution.
QTransform TwipsToDevice(double dpi);

}  // namespace common
