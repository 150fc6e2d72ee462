// The reading and writing of stored files on arbitrary bytes: a file split into lines,
// written back and read again must give the same lines, and a list of values written
// and read back must give one line per value.

#include "common/StoredText.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>

namespace {

// The bytes as a stored file someone put in Bazy.
void CheckFile(const QByteArray& bytes) {
    const QStringList lines = common::SplitStoredLines(bytes);

    qsizetype ends = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
            ++ends;
    }
    const bool openLast = !bytes.isEmpty() && bytes.back() != '\n' && bytes.back() != '\r';
    FUZZ_CHECK(lines.size() == ends + (openLast ? 1 : 0));
    for (const QString& line : lines)
        FUZZ_CHECK(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));

    // Every byte decodes to one character that encodes back to it.
    const QString decoded = common::DecodeKz1048(bytes);
    FUZZ_CHECK(decoded.size() == bytes.size());
    const auto encoded = common::EncodeKz1048(decoded);
    FUZZ_CHECK(encoded && *encoded == bytes);

    // Written back and read again: the same lines, and the written form is stable.
    const auto joined = common::JoinStoredLines(lines);
    FUZZ_CHECK(joined.has_value());
    FUZZ_CHECK(common::SplitStoredLines(*joined) == lines);
    FUZZ_CHECK(common::JoinStoredLines(common::SplitStoredLines(*joined)) == joined);

    // A file that already has CR LF after every line is written back byte for byte.
    QByteArray withoutCrLf = bytes;
    withoutCrLf.replace("\r\n", "");
    const bool canonical =
        !withoutCrLf.contains('\r') && !withoutCrLf.contains('\n') && (bytes.isEmpty() || bytes.endsWith("\r\n"));
    if (canonical)
        FUZZ_CHECK(*joined == bytes);
}

QString WithoutLineBreaks(QString value) {
    value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

// The bytes as UTF-16 values a user typed (any character, line breaks included),
// separated by U+FFFF.
void CheckValues(const QByteArray& bytes) {
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t(uchar(bytes[i]) | (uchar(bytes[i + 1]) << 8))));
    const QStringList values = bytes.size() < 2 ? QStringList() : text.split(QChar(0xFFFF));

    int bad = -1;
    const auto joined = common::JoinStoredLines(values, &bad);
    if (!joined) {
        // The first value that cannot be stored is named; every one before it can be.
        FUZZ_CHECK(bad >= 0 && bad < values.size());
        FUZZ_CHECK(!common::EncodeKz1048(WithoutLineBreaks(values[bad])));
        for (int i = 0; i < bad; ++i)
            FUZZ_CHECK(common::EncodeKz1048(WithoutLineBreaks(values[i])).has_value());
        return;
    }
    // Exactly one line per value, each the value as typed but for its line breaks.
    const QStringList lines = common::SplitStoredLines(*joined);
    FUZZ_CHECK(lines.size() == values.size());
    for (int i = 0; i < values.size(); ++i)
        FUZZ_CHECK(lines[i] == WithoutLineBreaks(values[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CheckFile(bytes);
    CheckValues(bytes);
    return 0;
}
