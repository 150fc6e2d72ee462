#include "common/StoredText.h"

#include "common/StoredFileIo.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

namespace {

// Undefined bytes of the code page travel through memory as U+F700 + byte.
constexpr char16_t kRawByteBase = 0xF700;

// Owns one iconv descriptor. iconv_open returns (iconv_t)-1 on failure, which valid() tests and
// the destructor then leaves alone.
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
        // Resets the shift state so each unit converts on its own, with nothing carried over from
        // an earlier or failed call.
        iconv(mHandle, nullptr, nullptr, nullptr, nullptr);
        // Large enough for one character's output; a larger output makes iconv fail with E2BIG,
        // which counts as not convertible.
        char buffer[16];
        char* inPtr = const_cast<char*>(in);
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(mHandle, &inPtr, &inLen, &outPtr, &outLeft) == static_cast<size_t>(-1))
            return false;
        // The bytes produced are sizeof buffer - outLeft: one upper byte into UTF-16LE leaves 14,
        // so 2 are appended.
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
    // A line of 0 leaves the line part out of the message.
    QString text = QStringLiteral("Файл \"%1\"").arg(path);
    if (line > 0)
        text += QStringLiteral(", строка %1").arg(line);
    return text + QStringLiteral(": ") + reason;
}

std::optional<QByteArray> EncodeKz1048(const QString& text) {
    QByteArray out;
    // A successful result has one byte per UTF-16 unit, so this size is never exceeded.
    out.reserve(text.size());
    // Opened once per thread: lists of many thousand names are encoded name by name.
    thread_local Iconv conv("RK1048", "UTF-8");
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // CR and LF pass through as they are, which is why JoinStoredLines removes them before
        // encoding.
        if (u < 0x80) {
            out.append(static_cast<char>(u));
            continue;
        }
        if (IsRawByteStandIn(u)) {
            out.append(static_cast<char>(u - kRawByteBase));
            continue;
        }
        // A character outside the Basic Multilingual Plane arrives as two surrogate halves and is
        // refused without asking iconv.
        if (ch.isSurrogate() || !conv.valid())
            return std::nullopt;
        // Each character goes through UTF-8 alone, so a character iconv cannot map fails the whole
        // text.
        const QByteArray utf8 = QString(ch).toUtf8();
        if (!conv.convert(utf8.constData(), static_cast<size_t>(utf8.size()), out))
            return std::nullopt;
    }
    return out;
}

QString DecodeKz1048(const QByteArray& bytes) {
    const std::array<char16_t, 128>& kUpper = UpperBytes();
    QString text;
    // One UTF-16 unit per byte, so the text is sized once and filled through data().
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
    // "a\r\nb\nc" gives "a", "b", "c"; "\r\r" gives two empty lines; "a\n\r" gives "a" and "",
    // since LF then CR is two ends.
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(DecodeKz1048(bytes.mid(start, i - start)));
        // Only CR followed by LF is one end; the LF is skipped.
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Trailing bytes without an end form a last line; "a\r\n" gives just "a".
    if (start < n)
        lines.append(DecodeKz1048(bytes.mid(start)));
    return lines;
}

std::optional<QByteArray> JoinStoredLines(const QStringList& values, int* badIndex) {
    QByteArray out;
    for (int i = 0; i < values.size(); ++i) {
        QString value = values[i];
        // CR LF is replaced first, so it becomes one blank and not two: "a\r\nb" gives "a b".
        value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        value.replace(QLatin1Char('\r'), QLatin1Char(' '));
        value.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const auto bytes = EncodeKz1048(value);
        if (!bytes) {
            // badIndex is written only on failure; after a success it holds whatever it held
            // before.
            if (badIndex)
                *badIndex = i;
            return std::nullopt;
        }
        out += *bytes;
        // The last value is ended too; an empty list gives empty bytes.
        out += "\r\n";
    }
    return out;
}

QString SystemErrorText(int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
            return QStringLiteral("нет такого файла или папки");
        case EACCES:
            return QStringLiteral("нет прав доступа");
        case EPERM:
            return QStringLiteral("действие не разрешено: файл или папка защищены от изменений");
        case ENOTDIR:
            return QStringLiteral("часть пути — не папка");
        case EISDIR:
            return QStringLiteral("на месте файла — папка");
        case ELOOP:
            return QStringLiteral("символические ссылки идут по кругу");
        case ENAMETOOLONG:
            return QStringLiteral("слишком длинное имя");
        case ENOSPC:
            return QStringLiteral("нет свободного места на диске");
        case EDQUOT:
            return QStringLiteral("исчерпана дисковая квота пользователя");
        case EFBIG:
            return QStringLiteral("файл больше, чем позволено: превышен предел размера файла");
        case EROFS:
            return QStringLiteral("диск доступен только для чтения");
        case EIO:
            return QStringLiteral("ошибка ввода-вывода: диск неисправен или отключён");
        case EBUSY:
        case ETXTBSY:
            return QStringLiteral("файл занят");
        case EMFILE:
        case ENFILE:
            return QStringLiteral("открыто слишком много файлов");
        case ENOMEM:
            return QStringLiteral("не хватает памяти");
        default:
            // For any other error, the system's text from strerror, decoded with the local 8-bit
            // encoding.
            return QStringLiteral("системная ошибка %1: %2")
                .arg(errorNumber)
                .arg(QString::fromLocal8Bit(std::strerror(errorNumber)));
    }
}

namespace {

QString TooLarge(qint64 maxBytes) {
    // Whole megabytes, rounded down: kMaxStoredFileBytes = 16 << 20 prints 16.
    return QStringLiteral("файл больше %1 МБ, такой файл программа не читает").arg(maxBytes >> 20);
}

QString KindRefusalOf(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("на месте файла — папка");
    if (!S_ISREG(mode))
        return QStringLiteral("это не обычный файл, а устройство, канал или сокет");
    return {};
}

// Why a file of this kind is no stored file; empty for a regular file within the bound.
QString RefusalOf(const struct stat& info, qint64 maxBytes) {
    // Kind is checked before size, so a folder's size is never judged.
    if (QString kind = KindRefusalOf(info.st_mode); !kind.isEmpty())
        return kind;
    if (info.st_size > maxBytes)
        return TooLarge(maxBytes);
    return {};
}

}  // namespace

QString KindRefusal(const QString& path) {
    struct stat info {};
    // Where stat fails (nothing there, or a folder on the path that cannot be searched), no kind
    // is named.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return KindRefusalOf(info.st_mode);
}

int ReadToEnd(int fd, qint64 maxBytes, QByteArray& bytes) {
    // A 64 KiB buffer on the stack; each chunk is appended only after the bound check.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried; any other failure returns its errno at once.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        // A file of exactly maxBytes reads whole; a chunk that would pass the bound gives EFBIG,
        // and bytes keeps only the chunks before it.
        if (bytes.size() + n > maxBytes)
            return EFBIG;
        bytes.append(buffer, static_cast<qsizetype>(n));
    }
}

BytesRead ReadStoredFile(const QString& path, qint64 maxBytes, struct stat* opened) {
    BytesRead result;
    const auto refuse = [&](const QString& reason) {
        result.error = IoError{path, 0, reason};
        return result;
    };
    const QByteArray name = QFile::encodeName(path);
    // The kind and the size are known before the file is opened: a device or a FIFO is
    // never opened at all.
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        const int error = errno;
        result.missing = error == ENOENT;
        return refuse(result.missing ? QStringLiteral("файл не найден")
                                     : QStringLiteral("не удалось открыть файл (%1)").arg(SystemErrorText(error)));
    }
    if (const QString refusal = RefusalOf(info, maxBytes); !refusal.isEmpty())
        return refuse(refusal);
    // Without waiting, should another kind of file have taken the name since.
    const Descriptor fd(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return refuse(QStringLiteral("не удалось открыть файл (%1)").arg(SystemErrorText(errno)));
    // fstat judges the file actually opened, not whatever now stands at the name.
    if (::fstat(fd.get(), &info) != 0)
        return refuse(QStringLiteral("не удалось прочитать файл (%1)").arg(SystemErrorText(errno)));
    if (const QString refusal = RefusalOf(info, maxBytes); !refusal.isEmpty())
        return refuse(refusal);
    QByteArray bytes;
    // Reserved from fstat's size; a file growing past the bound is still stopped by ReadToEnd.
    bytes.reserve(static_cast<qsizetype>(info.st_size));
    if (const int error = ReadToEnd(fd.get(), maxBytes, bytes))
        return refuse(error == EFBIG ? TooLarge(maxBytes)
                                     : QStringLiteral("не удалось прочитать файл (%1)").arg(SystemErrorText(error)));
    // Filled only on success, with the fstat of the opened descriptor.
    if (opened)
        *opened = info;
    result.bytes = std::move(bytes);
    return result;
}

BytesRead ReadStoredBytes(const QString& path, qint64 maxBytes) { return ReadStoredFile(path, maxBytes, nullptr); }

LinesRead ReadAllLines(const QString& path, qint64 maxBytes) {
    BytesRead read = ReadStoredBytes(path, maxBytes);
    LinesRead result;
    result.error = std::move(read.error);
    result.missing = read.missing;
    // Lines are split only from a successful read; on failure they stay empty and error and
    // missing carry the reason.
    if (!result.error)
        result.lines = SplitStoredLines(read.bytes);
    return result;
}

LinesRead ReadExactLines(const QString& path, int count, qint64 maxBytes) {
    LinesRead result = ReadAllLines(path, maxBytes);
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
    // Lines past count are dropped.
    result.lines = result.lines.mid(0, count);
    return result;
}

}  // namespace common
