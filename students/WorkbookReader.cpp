#include "students/WorkbookReader.h"

#include "students/MergedAreas.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <libxml/SAX2.h>
#include <libxml/dict.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <queue>
#include <string>

namespace students {

namespace {

const QString kSaveAsAdvice = QStringLiteral(
    " Откройте таблицу в Excel и сохраните её командой «Сохранить как» с типом файла "
    "«Таблица XML 2003» (в LibreOffice: «Microsoft Excel 2003 XML»).");

constexpr char kNamespace[] = "urn:schemas-microsoft-com:office:spreadsheet";

// Bytes read from the file at a time; the progress is reported between them.
constexpr qint64 kChunkSize = 256 * 1024;
// Bytes handed to the parser at a time, and the most of a start tag that may wait in
// it unread: libxml2 compares each attribute of a tag with every one before it, so a
// tag of 300,000 attributes would take it minutes. Excel's longest tags are a few
// hundred bytes.
constexpr int kFeedSize = 64 * 1024;
constexpr qsizetype kMaxStartTagBytes = 64 * 1024;

bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

QByteArrayView Trimmed(QByteArrayView text) {
    while (!text.isEmpty() && IsAsciiSpace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && IsAsciiSpace(text.back()))
        text.chop(1);
    return text;
}

bool Equals(const xmlChar* a, const char* b) { return a && std::strcmp(reinterpret_cast<const char*>(a), b) == 0; }

// A name of the format, also looked up in the parser's dictionary: libxml2
// hands element and attribute names and namespace URIs over from there, so a
// comparison of pointers settles the names that match.
struct Name {
    const char* text;
    const xmlChar* interned = nullptr;
    bool matches(const xmlChar* s) const { return s == interned || Equals(s, text); }
};

struct Names {
    Name ns{kNamespace}, workbook{"Workbook"}, worksheet{"Worksheet"}, table{"Table"}, column{"Column"}, row{"Row"},
        cell{"Cell"}, data{"Data"}, name{"Name"}, index{"Index"}, span{"Span"}, mergeAcross{"MergeAcross"},
        mergeDown{"MergeDown"}, type{"Type"}, width{"Width"}, defaultColumnWidth{"DefaultColumnWidth"},
        topCell{"TopCell"}, leftCell{"LeftCell"};

    void intern(xmlDictPtr dict) {
        for (Name* n : {&ns, &workbook, &worksheet, &table, &column, &row, &cell, &data, &name, &index, &span,
                        &mergeAcross, &mergeDown, &type, &width, &defaultColumnWidth, &topCell, &leftCell})
            n->interned = dict ? xmlDictLookup(dict, reinterpret_cast<const xmlChar*>(n->text), -1) : nullptr;
    }
};

// One attribute of a start tag as libxml2 hands it over: not terminated.
struct AttributeValue {
    const char* begin = nullptr;
    const char* end = nullptr;
    bool isNull() const { return !begin; }
    QByteArrayView view() const { return QByteArrayView(begin, end - begin); }
    QString text() const {
        QString text = QString::fromUtf8(view());
        // libxml2 hands an &amp; in an attribute over as the reference "&#38;"
        // (a written "&#38;" comes as "&" already).
        if (view().contains('&'))
            text.replace(QStringLiteral("&#38;"), QStringLiteral("&"));
        return text;
    }
};

// The attributes of one start tag: localname, prefix, URI, value, end for each.
class Attributes {
public:
    Attributes(const xmlChar** attributes, int count, const Name& ns)
        : mAttributes(attributes), mCount(count), mNs(ns) {}

    // The office suite writes ss:Name; a file with the namespace as default
    // may write a plain Name.
    AttributeValue value(const Name& name) const {
        for (int i = 0; i < mCount; ++i)
            if (name.matches(mAttributes[5 * i]) && mNs.matches(mAttributes[5 * i + 2]))
                return at(i);
        for (int i = 0; i < mCount; ++i)
            if (!mAttributes[5 * i + 2] && name.matches(mAttributes[5 * i]))
                return at(i);
        return {};
    }

private:
    AttributeValue at(int i) const {
        return {reinterpret_cast<const char*>(mAttributes[5 * i + 3]),
                reinterpret_cast<const char*>(mAttributes[5 * i + 4])};
    }
    const xmlChar** mAttributes;
    int mCount;
    const Name& mNs;
};

// A whole number as QString::toLongLong reads it, after the blanks around it.
std::optional<qlonglong> WholeNumber(QByteArrayView text) {
    text = Trimmed(text);
    if (!text.isEmpty() && text.front() == '+')
        text = text.sliced(1);
    if (text.isEmpty())
        return std::nullopt;
    qlonglong n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return n;
}

// A plain decimal ("5", "-3", "4.5") straight from the bytes; anything else
// (exponents, signs, blanks inside) as QString::toDouble reads it.
std::optional<double> NumberValue(QByteArrayView text) {
    text = Trimmed(text);
    bool plain = !text.isEmpty() && text.size() < 32;
    int dots = 0;
    for (qsizetype i = 0; plain && i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.')
            plain = ++dots == 1 && i > 0 && i + 1 < text.size() && text[i - 1] != '-';
        else if (c == '-')
            plain = i == 0 && text.size() > 1;
        else
            plain = c >= '0' && c <= '9';
    }
    if (plain) {
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc() && end == text.data() + text.size())
            return value;
    }
    bool ok = false;
    const double value = QString::fromUtf8(text).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

void Silent(void*, const char*, ...) {}

// A pipe, a device or a socket: reading one may wait for ever or never end.
QString NotAFileReason() {
    return QStringLiteral("Это не файл с данными, а канал, устройство или сокет. Выберите файл таблицы.");
}

QString TooBigReason() {
    return QStringLiteral("Файл слишком большой (больше %1 МБ).").arg(kMaxWorkbookFileSize >> 20);
}

// Reads a whole workbook in one pass under libxml2's SAX2 push parser. Every
// element entered is counted, so a file nested without end is refused at
// kMaxElementDepth, and unknown parts of the file (styles, names, options,
// filters, validation) are skipped with everything inside them.
class Parser {
public:
    explicit Parser(Workbook& out) : mOut(out) {}
    ~Parser() {
        if (mCtxt)
            xmlFreeParserCtxt(mCtxt);
    }

    // Feeds the bytes from the device; false on a failure, then error() says why.
    bool run(QIODevice& device, const ReadProgress& progress);
    WorkbookError error(const QString& path) const;

private:
    enum class State { Prolog, InWorkbook, InWorksheet, InTable, InRow, InCell, InData, Done };

    static Parser& self(void* ctx) { return *static_cast<Parser*>(ctx); }
    static void startElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                             int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaulted,
                             const xmlChar** attributes);
    static void endElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri);
    static void characters(void* ctx, const xmlChar* text, int length);
    static void internalSubset(void* ctx, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId);
    static void structuredError(void* ctx, xmlErrorPtr error);

    // Hands bytes to libxml2 (none, with `last`, at the end) and says why it stopped
    // where it stops without a report of its own.
    void feed(const char* bytes, int size, bool last);
    void start(const xmlChar* localname, const xmlChar* uri, const Attributes& attributes);
    void end();

    bool fail(const QString& reason) {
        if (!mFailure) {
            mFailure = Failure{reason, xmlSAX2GetLineNumber(mCtxt), xmlSAX2GetColumnNumber(mCtxt), true};
            xmlStopParser(mCtxt);
        }
        return false;
    }
    // Passes over the element just entered, its end included.
    void skip() { mSkipDepth = mDepth; }
    bool isSs(const xmlChar* localname, const xmlChar* uri, const Name& name) const {
        return name.matches(localname) && mNames.ns.matches(uri);
    }
    // A whole-number attribute in [min, max]; `fallback` when absent.
    bool intAttribute(const Attributes& attributes, const Name& name, int fallback, int min, int max, int& value);

    void startWorksheet(const Attributes& attributes);
    void endWorksheet();
    void startTable(const Attributes& attributes);
    void readColumn(const Attributes& attributes);
    void startRow(const Attributes& attributes);
    void startCell(const Attributes& attributes);
    void startData(const Attributes& attributes);
    void endData();

    struct Failure {
        QString reason;
        qint64 line = 0, column = 0;
        bool custom = false;     // our own reason, not libxml2's
        bool placeless = false;  // a reason that no place in the file explains
        bool atEnd = false;      // found only when the bytes had run out
    };

    Workbook& mOut;
    xmlParserCtxtPtr mCtxt = nullptr;
    Names mNames;
    State mState = State::Prolog;
    int mDepth = 0;
    int mSkipDepth = 0;  // depth of the element passed over, 0 when none
    int mDataDepth = 0;
    bool mFinalChunk = false;
    // The encoding libxml2 converts the file from, once it knows it ("UTF-16LE", "EUC-JP").
    QString mEncoding;
    // Line ends and blanks dropped before the XML declaration, added back to the
    // places in messages.
    qint64 mDroppedLines = 0, mDroppedColumns = 0;
    std::optional<Failure> mFailure;

    Worksheet* mSheet = nullptr;
    std::optional<WorksheetBuilder> mBuilder;
    // The table's first row and column (ss:TopCell, ss:LeftCell) less one:
    // indices in the file count from there.
    int mRowOffset = 0, mColumnOffset = 0;
    int mNextRow = 1, mNextColumn = 1, mNextCell = 1;
    int mRow = 0, mRowSpan = 0, mCell = 0, mCellAcross = 0;
    CellType mDataType = CellType::String;
    bool mDataNumber = false, mDataBoolean = false;
    std::string mText;  // the UTF-8 text of the Data element being read
    // Areas of this table merged down into later rows. Each covers the rows below its
    // own from the moment the read passes below its top row: it waits in mDownPending
    // until then, then stands in mCover until the read reaches mCoverEnds' row.
    struct CoverEnd {
        int row;  // the first row below the area
        int first, last;
        bool operator>(const CoverEnd& other) const { return row > other.row; }
    };
    void advanceCover(int row);
    ColumnCover mCover;
    int mCoverRow = 0;  // the furthest row read in this table
    std::vector<MergedArea> mDownPending;
    std::priority_queue<CoverEnd, std::vector<CoverEnd>, std::greater<CoverEnd>> mCoverEnds;
};

void Parser::startElement(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                          int attributeCount, int, const xmlChar** attributes) {
    Parser& p = self(ctx);
    if (p.mFailure) {
        xmlStopParser(p.mCtxt);
        return;
    }
    if (++p.mDepth > kMaxElementDepth) {
        p.fail(QStringLiteral("Элементы XML вложены друг в друга слишком глубоко (больше %1 уровней).")
                   .arg(kMaxElementDepth));
        return;
    }
    if (p.mSkipDepth || p.mState == State::InData)
        return;
    p.start(localname, uri, Attributes(attributes, attributeCount, p.mNames.ns));
}

void Parser::start(const xmlChar* localname, const xmlChar* uri, const Attributes& attributes) {
    switch (mState) {
        case State::Prolog:
            if (!isSs(localname, uri, mNames.workbook)) {
                fail(QStringLiteral("Это файл XML, но не книга Excel в формате «Таблица XML 2003».") + kSaveAsAdvice);
                mFailure->placeless = true;
                return;
            }
            mState = State::InWorkbook;
            return;
        case State::InWorkbook:
            if (isSs(localname, uri, mNames.worksheet))
                startWorksheet(attributes);
            else
                skip();
            return;
        case State::InWorksheet:
            if (isSs(localname, uri, mNames.table))
                startTable(attributes);
            else
                skip();
            return;
        case State::InTable:
            if (isSs(localname, uri, mNames.row)) {
                startRow(attributes);
            } else {
                if (isSs(localname, uri, mNames.column))
                    readColumn(attributes);
                skip();
            }
            return;
        case State::InRow:
            if (isSs(localname, uri, mNames.cell))
                startCell(attributes);
            else
                skip();
            return;
        case State::InCell:
            // Comment, NamedCell, smart tags: not values.
            if (isSs(localname, uri, mNames.data))
                startData(attributes);
            else
                skip();
            return;
        case State::InData:
        case State::Done:
            return;
    }
}

void Parser::endElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    Parser& p = self(ctx);
    if (p.mFailure) {
        xmlStopParser(p.mCtxt);
        return;
    }
    if (p.mSkipDepth) {
        if (p.mDepth == p.mSkipDepth)
            p.mSkipDepth = 0;
    } else {
        p.end();
    }
    --p.mDepth;
}

void Parser::end() {
    switch (mState) {
        case State::InData:
            if (mDepth == mDataDepth) {
                endData();
                mState = State::InCell;
            }
            return;
        case State::InCell:
            mNextCell = mCell + mCellAcross + 1;
            mState = State::InRow;
            return;
        case State::InRow:
            mBuilder->endRow(mRow);
            mNextRow = mRow + mRowSpan + 1;
            mState = State::InTable;
            return;
        case State::InTable:
            mState = State::InWorksheet;
            return;
        case State::InWorksheet:
            endWorksheet();
            mState = State::InWorkbook;
            return;
        case State::InWorkbook:
            mState = State::Done;
            return;
        case State::Prolog:
        case State::Done:
            return;
    }
}

void Parser::characters(void* ctx, const xmlChar* text, int length) {
    Parser& p = self(ctx);
    // The value is all the text inside Data, the rich-text elements (html:B,
    // html:Font, ...) included.
    if (p.mState == State::InData && !p.mSkipDepth && !p.mFailure)
        p.mText.append(reinterpret_cast<const char*>(text), std::size_t(length));
}

void Parser::internalSubset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    // Workbooks of the office suite never carry a DTD; stopping here, before the
    // internal subset is read, keeps entity declarations and outside references out.
    self(ctx).fail(QStringLiteral("В файле есть объявление <!DOCTYPE>, какого не бывает в книгах Excel."));
}

void Parser::structuredError(void* ctx, xmlErrorPtr error) {
    Parser& p = self(ctx);
    // Warnings (a namespace name that is not an absolute URI) do not stop the
    // read; an undeclared prefix is an error, not fatal to libxml2: it stops
    // the read at the next element.
    if (!error || error->level < XML_ERR_ERROR || p.mFailure)
        return;
    Failure f;
    f.line = error->line;
    f.column = error->int2;
    f.atEnd = p.mFinalChunk;
    p.mFailure = f;
}

bool Parser::intAttribute(const Attributes& attributes, const Name& name, int fallback, int min, int max, int& value) {
    const AttributeValue text = attributes.value(name);
    if (text.isNull()) {
        value = fallback;
        return true;
    }
    const std::optional<qlonglong> n = WholeNumber(text.view());
    if (!n)
        return fail(
            QStringLiteral("Атрибут %1 содержит «%2» вместо целого числа.").arg(QLatin1String(name.text), text.text()));
    if (*n < min || *n > max)
        return fail(QStringLiteral("Атрибут %1 = %2 выходит за пределы листа (от %3 до %4).")
                        .arg(QLatin1String(name.text), text.text())
                        .arg(min)
                        .arg(max));
    value = int(*n);
    return true;
}

void Parser::startWorksheet(const Attributes& attributes) {
    if (mOut.worksheets().size() >= std::size_t(kMaxWorksheets)) {
        fail(QStringLiteral("В книге больше %1 листов.").arg(kMaxWorksheets));
        return;
    }
    mSheet = &mOut.addWorksheet(attributes.value(mNames.name).text());
    mBuilder.emplace(*mSheet);
    mState = State::InWorksheet;
}

void Parser::endWorksheet() {
    mBuilder->finish();
    mSheet->setMergedAreas(ClippedMergedAreas(mSheet->mergedAreas(), mSheet->lastRow(), mSheet->lastColumn()));
    mBuilder.reset();
    mSheet = nullptr;
}

void Parser::startTable(const Attributes& attributes) {
    bool ok = false;
    const double defaultWidth = attributes.value(mNames.defaultColumnWidth).text().trimmed().toDouble(&ok);
    if (ok && std::isfinite(defaultWidth) && defaultWidth >= 0)
        mSheet->setDefaultColumnWidth(defaultWidth);
    int top = 1, left = 1;
    if (!intAttribute(attributes, mNames.topCell, 1, 1, kMaxRows, top) ||
        !intAttribute(attributes, mNames.leftCell, 1, 1, kMaxColumns, left))
        return;
    mRowOffset = top - 1;
    mColumnOffset = left - 1;
    mCover.clear();
    mCoverRow = 0;
    mDownPending.clear();
    mCoverEnds = {};
    mNextColumn = left;
    mNextRow = top;
    mState = State::InTable;
}

void Parser::readColumn(const Attributes& attributes) {
    int index = 0, span = 0;
    if (!intAttribute(attributes, mNames.index, mNextColumn - mColumnOffset, 1, kMaxColumns - mColumnOffset, index) ||
        !intAttribute(attributes, mNames.span, 0, 0, kMaxColumns - 1, span))
        return;
    index += mColumnOffset;
    bool ok = false;
    const double width = attributes.value(mNames.width).text().trimmed().toDouble(&ok);
    if (ok && std::isfinite(width) && width >= 0)
        mSheet->setColumnWidth(index, index + span, width);
    mNextColumn = std::min(index + span + 1, kMaxColumns);
}

void Parser::startRow(const Attributes& attributes) {
    if (mNextRow > kMaxRows) {
        fail(QStringLiteral("В листе «%1» больше строк, чем может быть на листе (%2).")
                 .arg(mSheet->name())
                 .arg(kMaxRows));
        return;
    }
    if (!intAttribute(attributes, mNames.index, mNextRow - mRowOffset, 1, kMaxRows - mRowOffset, mRow) ||
        !intAttribute(attributes, mNames.span, 0, 0, kMaxRows - 1, mRowSpan))
        return;
    mRow += mRowOffset;
    advanceCover(mRow);
    mNextCell = mColumnOffset + 1;
    mState = State::InRow;
}

// A row given out of order (at or above the furthest row read) finds the areas as they
// stand at the furthest row: the cover only moves down the sheet, so each area is added
// and taken away once.
void Parser::advanceCover(int row) {
    if (row <= mCoverRow)
        return;
    mCoverRow = row;
    for (const MergedArea& a : mDownPending) {
        const CoverEnd end{a.row + a.rowCount, a.column, a.column + a.columnCount - 1};
        if (end.row <= row)
            continue;
        mCover.add(end.first, end.last, +1);
        mCoverEnds.push(end);
    }
    mDownPending.clear();
    while (!mCoverEnds.empty() && mCoverEnds.top().row <= row) {
        mCover.add(mCoverEnds.top().first, mCoverEnds.top().last, -1);
        mCoverEnds.pop();
    }
}

void Parser::startCell(const Attributes& attributes) {
    const AttributeValue indexText = attributes.value(mNames.index);
    if (indexText.isNull()) {
        // A cell without an index goes past the areas merged down from rows above.
        mNextCell = mCover.firstFree(mNextCell);
        if (mNextCell > kMaxColumns) {
            fail(QStringLiteral("В строке %1 листа «%2» больше ячеек, чем может быть в строке (%3).")
                     .arg(mRow)
                     .arg(mSheet->name())
                     .arg(kMaxColumns));
            return;
        }
    }
    int down = 0;
    if (!intAttribute(attributes, mNames.index, mNextCell - mColumnOffset, 1, kMaxColumns - mColumnOffset, mCell) ||
        !intAttribute(attributes, mNames.mergeAcross, 0, 0, kMaxColumns - 1, mCellAcross) ||
        !intAttribute(attributes, mNames.mergeDown, 0, 0, kMaxRows - 1, down))
        return;
    mCell += mColumnOffset;
    mCellAcross = std::min(mCellAcross, kMaxColumns - mCell);
    down = std::min(down, kMaxRows - mRow);
    if (mCellAcross > 0 || down > 0) {
        const MergedArea area{mRow, mCell, down + 1, mCellAcross + 1};
        mSheet->addMergedArea(area);
        if (down > 0)
            mDownPending.push_back(area);
    }
    mState = State::InCell;
}

void Parser::startData(const Attributes& attributes) {
    const QByteArrayView type = Trimmed(attributes.value(mNames.type).view());
    // Tried by the first letter: one comparison for most cells.
    const char first = type.isEmpty() ? 0 : type.front();
    mDataNumber = first == 'N' && type == "Number";
    mDataBoolean = first == 'B' && type == "Boolean";
    mDataType = first == 'D' && type == "DateTime" ? CellType::DateTime
                : first == 'E' && type == "Error"  ? CellType::Error
                                                   : CellType::String;
    mText.clear();
    mDataDepth = mDepth;
    mState = State::InData;
}

void Parser::endData() {
    const QByteArrayView text(mText.data(), qsizetype(mText.size()));
    if (mDataNumber) {
        const std::optional<double> number = NumberValue(text);
        if (number && std::isfinite(*number)) {
            mBuilder->addNumber(mCell, CellType::Number, *number);
            return;
        }
    } else if (mDataBoolean) {
        const QString t = QString::fromUtf8(Trimmed(text));
        bool ok = false;
        const double number = t.toDouble(&ok);
        if (ok || t.compare(u"true", Qt::CaseInsensitive) == 0 || t.compare(u"false", Qt::CaseInsensitive) == 0) {
            const bool value = ok ? number != 0.0 : t.compare(u"true", Qt::CaseInsensitive) == 0;
            mBuilder->addNumber(mCell, CellType::Boolean, value ? 1.0 : 0.0);
            return;
        }
    }
    // A number or logical value that does not read as one is kept as written.
    mBuilder->addUtf8Text(mCell, mDataType, text);
}

// Byte order marks at the start and the blanks and line ends between them and
// the XML declaration, which libxml2 refuses and other readers pass over.
struct Lead {
    qsizetype length = 0;  // bytes to drop
    QByteArray mark;       // one mark to put back, so that the encoding is still seen
    qint64 lines = 0, columns = 0;
};

Lead LeadOf(const QByteArray& head) {
    Lead lead;
    static const QByteArray kMarks[] = {QByteArray("\xEF\xBB\xBF"), QByteArray("\xFF\xFE"), QByteArray("\xFE\xFF")};
    for (const QByteArray& mark : kMarks) {
        if (!head.startsWith(mark))
            continue;
        lead.mark = mark;
        while (head.mid(lead.length, mark.size()) == mark)
            lead.length += mark.size();
        break;
    }
    // A blank in the file's own encoding: UTF-16 marks give two bytes a character.
    const int width = lead.mark.size() == 2 ? 2 : 1;
    const bool bigEndian = lead.mark == "\xFE\xFF";
    for (qsizetype i = lead.length; i + width <= head.size(); i += width) {
        const char c = width == 1 ? head[i] : bigEndian ? head[i + 1] : head[i];
        const char other = width == 1 ? 0 : bigEndian ? head[i] : head[i + 1];
        if (other != 0 || (c != ' ' && c != '\t' && c != '\n' && c != '\r'))
            break;
        if (c == '\n' || c == '\r') {
            const bool crlf = c == '\r' && i + 2 * width <= head.size() &&
                              head[i + width + (bigEndian ? 1 : 0)] == '\n' &&
                              (width == 1 || head[i + width + (bigEndian ? 0 : 1)] == 0);
            if (!crlf)
                ++lead.lines;
            lead.columns = 0;
        } else {
            ++lead.columns;
        }
        lead.length = i + width;
    }
    // Only what comes before a declaration is dropped: a lone mark stays as it is.
    if (lead.length == lead.mark.size())
        return Lead{};
    return lead;
}

void Parser::feed(const char* bytes, int size, bool last) {
    // Bytes that do not convert from the file's encoding stop libxml2 with a report to
    // no parser, and every row after them would be lost without a word. The converter
    // may have met them already in the call before, which went on with what it had.
    const xmlParserInputBufferPtr input = mCtxt->input ? mCtxt->input->buf : nullptr;
    if (input && input->encoder)
        mEncoding = QString::fromLatin1(input->encoder->name);
    const bool converterStopped = input && input->error == XML_IO_ENCODER;
    xmlResetLastError();
    const int result = xmlParseChunk(mCtxt, bytes, size, last ? 1 : 0);
    if (mFailure)
        return;
    if (result != XML_ERR_OK) {
        const xmlError* error = xmlGetLastError();
        if (converterStopped || result == XML_ERR_INVALID_ENCODING ||
            (error && (error->domain == XML_FROM_I18N || error->code == XML_IO_ENCODER))) {
            fail(QStringLiteral("В файле есть байты, которые не читаются как текст в его кодировке%1: файл "
                                "повреждён или сохранён не в той кодировке, что названа в его начале.")
                     .arg(mEncoding.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(mEncoding)));
        } else {
            mFailure = Failure{QString(), xmlSAX2GetLineNumber(mCtxt), xmlSAX2GetColumnNumber(mCtxt), false};
            mFailure->atEnd = last;
        }
        return;
    }
    // libxml2 reads a start tag only once its end is in; one that does not end within
    // kMaxStartTagBytes is refused before it is read.
    if (!last && mCtxt->instate == XML_PARSER_START_TAG && mCtxt->input &&
        mCtxt->input->end - mCtxt->input->cur > kMaxStartTagBytes)
        fail(QStringLiteral("В файле есть тег длиннее %1 КБ, какого не бывает в книгах Excel.")
                 .arg(kMaxStartTagBytes / 1024));
}

bool Parser::run(QIODevice& device, const ReadProgress& progress) {
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &Parser::startElement;
    sax.endElementNs = &Parser::endElement;
    sax.characters = &Parser::characters;
    sax.ignorableWhitespace = &Parser::characters;
    sax.cdataBlock = &Parser::characters;
    sax.internalSubset = &Parser::internalSubset;
    sax.serror = &Parser::structuredError;

    const qint64 total = device.isSequential() ? 0 : device.size();
    qint64 done = 0;
    QByteArray chunk = device.read(kChunkSize);
    done += chunk.size();
    const Lead lead = LeadOf(chunk);
    if (lead.length > 0) {
        chunk = lead.mark + chunk.mid(lead.length);
        mDroppedLines = lead.lines;
        mDroppedColumns = lead.columns;
    }

    // No option that loads or expands anything: libxml2's own limits on depth
    // and sizes stay on, and no entity is ever resolved.
    mCtxt = xmlCreatePushParserCtxt(&sax, this, chunk.constData(), int(std::min<qsizetype>(chunk.size(), 4)), nullptr);
    if (!mCtxt) {
        mFailure = Failure{QStringLiteral("Не хватает памяти, чтобы прочитать файл."), 0, 0, true};
        return false;
    }
    xmlCtxtUseOptions(mCtxt, XML_PARSE_NONET);
    mNames.intern(mCtxt->dict);
    qsizetype offset = std::min<qsizetype>(chunk.size(), 4);
    // Up to an empty read: a pipe or a slow disk may give less than was asked.
    while (!mFailure && !chunk.isEmpty()) {
        while (!mFailure && offset < chunk.size()) {
            const int size = int(std::min<qsizetype>(kFeedSize, chunk.size() - offset));
            feed(chunk.constData() + offset, size, false);
            offset += size;
        }
        if (mFailure)
            break;
        if (progress)
            progress(done, total);
        chunk = device.read(kChunkSize);
        offset = 0;
        done += chunk.size();
        // Also a file that grows while it is read.
        if (done > kMaxWorkbookFileSize) {
            fail(TooBigReason());
            mFailure->placeless = true;
        }
    }
    if (!mFailure) {
        mFinalChunk = true;
        feed(nullptr, 0, true);
    }
    if (!mFailure && !mCtxt->wellFormed)
        mFailure = Failure{QString(), xmlSAX2GetLineNumber(mCtxt), xmlSAX2GetColumnNumber(mCtxt), false};
    // Whatever stopped libxml2, a workbook is read only to its end.
    if (!mFailure && mState != State::Done) {
        mFailure = Failure{QString(), xmlSAX2GetLineNumber(mCtxt), xmlSAX2GetColumnNumber(mCtxt), false};
        mFailure->atEnd = true;
    }
    if (!mFailure && progress)
        progress(done, total);
    return !mFailure;
}

WorkbookError Parser::error(const QString& path) const {
    const Failure& f = *mFailure;
    qint64 line = f.line, column = f.column;
    if (line > 0) {
        if (line == 1)
            column += mDroppedColumns;
        line += mDroppedLines;
    }
    const QString where = QStringLiteral(" (строка %1, позиция %2)").arg(line).arg(column);
    QString reason;
    if (f.custom) {
        reason = f.reason;
        if (!f.placeless)
            reason += QStringLiteral(" Место в файле: строка %1, позиция %2.").arg(line).arg(column);
    } else if (f.atEnd && mState != State::Done) {
        reason = QStringLiteral("Файл оборван: он кончается посреди таблицы") + where +
                 QStringLiteral(". Возможно, он был скопирован или сохранён не до конца.");
    } else {
        reason = QStringLiteral("Файл не является правильным документом XML: ошибка разметки") + where +
                 QStringLiteral(". Возможно, это не таблица XML или файл повреждён.");
    }
    return WorkbookError{path, reason, line, column};
}

WorkbookError MakeError(const QString& path, const QString& reason, qint64 line = 0, qint64 column = 0) {
    return WorkbookError{path, reason, line, column};
}

}  // namespace

QString WorkbookError::message() const { return QStringLiteral("Не удалось открыть файл «%1».\n%2").arg(path, reason); }

WorkbookError MissingStudentSheetError(const QString& path) {
    return MakeError(path, QStringLiteral("В книге нет листа «%1» с таблицей учеников.").arg(kStudentSheetName));
}

std::optional<WorkbookError> ReadWorkbook(QIODevice& device, const QString& path, Workbook& workbook,
                                          const ReadProgress& progress) {
    const QByteArray head = device.peek(8);
    if (head.isEmpty() && device.atEnd())
        return MakeError(path, QStringLiteral("Файл пуст."));
    if (head.startsWith("PK\x03\x04"))
        return MakeError(path,
                         QStringLiteral("Это книга Excel 2007 или новее (.xlsx), а не таблица XML.") + kSaveAsAdvice);
    if (head.startsWith("\xD0\xCF\x11\xE0"))
        return MakeError(path, QStringLiteral("Это книга Excel 97–2003 (.xls), а не таблица XML.") + kSaveAsAdvice);

    xmlInitParser();
    // Messages that libxml2 gives without a parser at hand (an encoding that
    // cannot be converted) would go to the error output; the parser's own
    // report comes to the reader.
    xmlSetGenericErrorFunc(nullptr, &Silent);
    Workbook parsed;
    Parser parser(parsed);
    if (!parser.run(device, progress))
        return parser.error(path);
    workbook = std::move(parsed);
    return std::nullopt;
}

std::optional<WorkbookError> ReadWorkbook(const QByteArray& bytes, const QString& path, Workbook& workbook) {
    if (bytes.size() > kMaxWorkbookFileSize)
        return MakeError(path, TooBigReason());
    QByteArray data = bytes;  // shared, not copied
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return ReadWorkbook(buffer, path, workbook);
}

std::optional<WorkbookError> ReadWorkbookFile(const QString& path, Workbook& workbook, const ReadProgress& progress) {
    const QFileInfo info(path);
    if (!info.exists())
        return MakeError(path, QStringLiteral("Такого файла нет."));
    if (info.isDir())
        return MakeError(path, QStringLiteral("Это папка, а не файл."));
    if (!info.isFile())
        return MakeError(path, NotAFileReason());
    if (info.size() > kMaxWorkbookFileSize)
        return MakeError(path, TooBigReason());
    const QString unreadable = QStringLiteral(
        "Файл не удаётся прочитать: нет доступа к нему, "
        "или он открыт в другой программе.");
    QFile file;
    if (!info.isNativePath()) {  // the template built into the program
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly))
            return MakeError(path, unreadable);
        return ReadWorkbook(file, path, workbook, progress);
    }
    // A pipe put in the file's place since the test above would hold the open until a
    // writer comes: opened without waiting, and looked at again once open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return MakeError(path, unreadable);
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size > kMaxWorkbookFileSize ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return MakeError(path, S_ISDIR(opened.st_mode)    ? QStringLiteral("Это папка, а не файл.")
                               : !S_ISREG(opened.st_mode) ? NotAFileReason()
                               : opened.st_size > kMaxWorkbookFileSize ? TooBigReason()
                                                                       : unreadable);
    }
    return ReadWorkbook(file, path, workbook, progress);
}

}  // namespace students
