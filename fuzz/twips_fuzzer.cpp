// The parse of a stored position slot on arbitrary text, and the conversions the
// placing of a field applies to what it accepts.

#include "common/StoredText.h"
#include "common/Twips.h"
#include "fuzz/FuzzCheck.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

void Check(const QString& text) {
    const auto twips = common::ParseTwips(text);
    if (!twips)
        return;
    FUZZ_CHECK(std::isfinite(*twips));
    // Accepted text holds a number: at least one digit, and nothing but the number's
    // own characters once the blanks around it are gone.
    bool digit = false;
    for (const QChar ch : text.trimmed()) {
        digit = digit || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'));
        FUZZ_CHECK(ch.isDigit() || ch == QLatin1Char('.') || ch == QLatin1Char('+') || ch == QLatin1Char('-'));
    }
    FUZZ_CHECK(digit);
    // The placing of a field converts it to pixels at any screen resolution: the nearest
    // pixel, or the end of the int range for a coordinate beyond it.
    for (const double dpi : {96.0, 120.0, 144.0}) {
        const int pixels = common::TwipsToPixels(*twips, dpi);
        const double exact = *twips * dpi / common::kTwipsPerInch;
        if (exact >= std::numeric_limits<int>::max())
            FUZZ_CHECK(pixels == std::numeric_limits<int>::max());
        else if (exact <= std::numeric_limits<int>::min())
            FUZZ_CHECK(pixels == std::numeric_limits<int>::min());
        else
            FUZZ_CHECK(std::abs(pixels - exact) <= 0.5);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // One line of a stored file, as the layout reader hands it over.
    for (const QString& line : common::SplitStoredLines(bytes))
        Check(line);
    // The whole input as one slot text, whatever it holds.
    Check(common::DecodeKz1048(bytes));
    Check(QString::fromUtf8(bytes));
    // A coordinate the program wrote itself always reads back as that number.
    if (size >= 4) {
        const std::int32_t n =
            static_cast<std::int32_t>(std::uint32_t(data[0]) | (std::uint32_t(data[1]) << 8) |
                                      (std::uint32_t(data[2]) << 16) | (std::uint32_t(data[3]) << 24));
        const auto back = common::ParseTwips(QString::number(n));
        FUZZ_CHECK(back && *back == static_cast<double>(n));
    }
    return 0;
}
