#include "common/StoredText.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <iconv.h>

namespace common {

namespace {

// Undefined bytes of the code page travel through memory as U+F700 + byte.
constexpr char16_t kRawByteBase = 0xF700;

class Iconv {
public:
    Iconv(const char* to, const char* from) : mHandle(iconv_open(to, from)) {}
    ~Iconv() {
        if (valid())
            iconv_close(mHandle);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool valid() const { return mHandle != reinterpret_cast<iconv_t>(-1); }
    // Converts one unit; false when the input is not convertible.
    bool convert(const char* in, size_t inLen, QByteArray& out) {
        iconv(mHandle, nullptr, nullptr, nullptr, nullptr);
        char buffer[16];
        char* inPtr = const_cast<char*>(in);
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(mHandle, &inPtr, &inLen, &outPtr, &outLeft) == static_cast<size_t>(-1))
            return false;
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - outLeft));
        return true;
    }

private:
    iconv_t mHandle;
};

// The characters of the 128 upper bytes, built once; a byte the code page leaves
// undefined gets its private-use stand-in.
const std::array<char16_t, 128>& UpperBytes() {
    static const std::array<char16_t, 128> kUpper = [] {
        std::array<char16_t, 128> table{};
        Iconv conv("UTF-16LE", "RK1048");
        for (int b = 0x80; b <= 0xFF; ++b) {
            const char byte = static_cast<char>(b);
            QByteArray out;
            if (conv.valid() && conv.convert(&byte, 1, out) && out.size() == 2)
                table[b - 0x80] = static_cast<char16_t>(static_cast<uchar>(out[0]) | (static_cast<uchar>(out[1]) << 8));
            else
                table[b - 0x80] = static_cast<char16_t>(kRawByteBase + b);
        }
        return table;
    }();
    return kUpper;
}

// Only the stand-in of an undefined byte turns back into that byte. Any other character
// of the private-use block is a character like any other, one the code page lacks: were
// U+F70A stored as its byte, a value would gain a line break and every later line of the
// file would move down by one.
bool IsRawByteStandIn(char16_t u) {
    if (u < kRawByteBase + 0x80 || u > kRawByteBase + 0xFF)
        return false;
    return UpperBytes()[u - kRawByteBase - 0x80] == u;
}

}  // namespace

QString IoError::message() const {
    QString text = QStringLiteral("Файл \"%1\"").arg(path);
    if (line > 0)
        text += QStringLiteral(", строка %1").arg(line);
    return text + QStringLiteral(": ") + reason;
}

std::optional<QByteArray> EncodeKz1048(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    // Opened once per thread: lists of many thousand names are encoded name by name.
    thread_local Iconv conv("RK1048", "UTF-8");
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out.append(static_cast<char>(u));
            continue;
        }
        if (IsRawByteStandIn(u)) {
            out.append(static_cast<char>(u - kRawByteBase));
            continue;
        }
        if (ch.isSurrogate() || !conv.valid())
            return std::nullopt;
        const QByteArray utf8 = QString(ch).toUtf8();
        if (!conv.convert(utf8.constData(), static_cast<size_t>(utf8.size()), out))
            return std::nullopt;
    }
    return out;
}

QString DecodeKz1048(const QByteArray& bytes) {
    const std::array<char16_t, 128>& kUpper = UpperBytes();
    QString text;
    text.resize(bytes.size());
    QChar* dst = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<uchar>(c);
        *dst++ = QChar(b < 0x80 ? char16_t(b) : kUpper[b - 0x80]);
    }
    return text;
}

bool IsKz1048Representable(const QString& text) { return EncodeKz1048(text).has_value(); }

QStringList SplitStoredLines(const QByteArray& bytes) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(DecodeKz1048(bytes.mid(start, i - start)));
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(DecodeKz1048(bytes.mid(start)));
    return lines;
}

std::optional<QByteArray> JoinStoredLines(const QStringList& values, int* badIndex) {
    QByteArray out;
    for (int i = 0; i < values.size(); ++i) {
        QString value = values[i];
        value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        value.replace(QLatin1Char('\r'), QLatin1Char(' '));
        value.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const auto bytes = EncodeKz1048(value);
        if (!bytes) {
            if (badIndex)
                *badIndex = i;
            return std::nullopt;
        }
        out += *bytes;
        out += "\r\n";
    }
    return out;
}

LinesRead ReadAllLines(const QString& path) {
    LinesRead result;
    QFile file(path);
    if (!QFileInfo::exists(path)) {
        result.missing = true;
        result.error = IoError{path, 0, QStringLiteral("файл не найден")};
        return result;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = IoError{path, 0, QStringLiteral("не удалось открыть файл (%1)").arg(file.errorString())};
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.error = IoError{path, 0, QStringLiteral("не удалось прочитать файл (%1)").arg(file.errorString())};
        return result;
    }
    result.lines = SplitStoredLines(bytes);
    return result;
}

LinesRead ReadExactLines(const QString& path, int count) {
    LinesRead result = ReadAllLines(path);
    if (result.error)
        return result;
    if (result.lines.size() < count) {
        const int missingLine = static_cast<int>(result.lines.size()) + 1;
        result.error = IoError{path, missingLine,
                               QStringLiteral("файл кончается раньше времени: нужно строк %1, в файле %2")
                                   .arg(count)
                                   .arg(result.lines.size())};
        return result;
    }
    result.lines = result.lines.mid(0, count);
    return result;
}

}  // namespace common
