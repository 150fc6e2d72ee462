#include "WorkbookReader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>
#include <cmath>

namespace students {

namespace {

const QString kSaveAsAdvice = QStringLiteral(
    " Откройте таблицу в Excel и сохраните её командой «Сохранить как» с типом файла "
    "«Таблица XML 2003» (в LibreOffice: «Microsoft Excel 2003 XML»).");

// Reads a whole workbook in one pass. Every element entered is counted, so a
// file nested without end is refused at kMaxElementDepth, and unknown parts
// of the file (styles, names, options, filters, validation) are skipped.
class Parser {
public:
    Parser(QIODevice& device, Workbook& out) : mXml(&device), mOut(out) {}

    bool run();
    const QXmlStreamReader& xml() const { return mXml; }
    bool notWorkbook() const { return mNotWorkbook; }

private:
    bool fail(const QString& reason)
    {
        if (!mXml.hasError())
            mXml.raiseError(reason);
        return false;
    }
    bool enter()
    {
        if (++mDepth > kMaxElementDepth)
            return fail(QStringLiteral("Элементы XML вложены друг в друга слишком глубоко (больше %1 уровней).")
                            .arg(kMaxElementDepth));
        return true;
    }
    // Moves to the next child element of the element last entered; false at
    // that element's end or on an error.
    bool nextChild();
    // Passes over the element just entered, its end included.
    void skip();

    bool isSs(QStringView localName) const
    {
        return mXml.namespaceUri() == kSpreadsheetNamespace && mXml.name() == localName;
    }
    // The office suite writes ss:Name; a file with the namespace as default
    // may write a plain Name.
    QStringView attribute(QStringView name) const { return attribute(mXml.attributes(), name); }
    static QStringView attribute(const QXmlStreamAttributes& attrs, QStringView name)
    {
        for (const QXmlStreamAttribute& a : attrs)
            if (a.namespaceUri() == kSpreadsheetNamespace && a.name() == name)
                return a.value();
        for (const QXmlStreamAttribute& a : attrs)
            if (a.namespaceUri().isEmpty() && a.name() == name)
                return a.value();
        return {};
    }
    // A whole-number attribute in [min, max]; `fallback` when absent.
    bool intAttribute(const QXmlStreamAttributes& attrs, QStringView name, int fallback, int min, int max,
                      int& value);

    void readWorkbook();
    void readWorksheet();
    void readTable(Worksheet& sheet, WorksheetBuilder& builder);
    void readColumn(Worksheet& sheet, int& nextColumn);
    void readRow(WorksheetBuilder& builder, Worksheet& sheet, int& nextRow);
    void readCell(WorksheetBuilder& builder, Worksheet& sheet, int row, int& nextColumn);
    void readData(WorksheetBuilder& builder, int column);

    QXmlStreamReader mXml;
    Workbook& mOut;
    int mDepth = 0;
    bool mNotWorkbook = false;
    QString mText;                    // the text of the Data element being read
    // Areas of this table that reach into later rows, by first column.
    std::map<int, MergedArea> mMergedDown;
};

bool Parser::nextChild()
{
    while (!mXml.atEnd()) {
        switch (mXml.readNext()) {
        case QXmlStreamReader::StartElement:
            return enter();
        case QXmlStreamReader::EndElement:
            --mDepth;
            return false;
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("В файле есть ссылка на неизвестную сущность XML «&%1;».")
                            .arg(mXml.name()));
        case QXmlStreamReader::Invalid:
            return false;
        default:
            break;  // text between elements, comments, processing instructions
        }
    }
    return false;
}

void Parser::skip()
{
    const int level = mDepth;
    while (!mXml.atEnd()) {
        switch (mXml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (!enter())
                return;
            break;
        case QXmlStreamReader::EndElement:
            if (--mDepth < level)
                return;
            break;
        case QXmlStreamReader::Invalid:
            return;
        default:
            break;
        }
    }
}

bool Parser::intAttribute(const QXmlStreamAttributes& attrs, QStringView name, int fallback, int min, int max,
                          int& value)
{
    const QStringView text = attribute(attrs, name);
    if (text.isNull()) {
        value = fallback;
    } else {
        bool ok = false;
        const qlonglong n = text.trimmed().toLongLong(&ok);
        if (!ok)
            return fail(QStringLiteral("Атрибут %1 содержит «%2» вместо целого числа.").arg(name, text));
        if (n < min || n > max)
            return fail(QStringLiteral("Атрибут %1 = %2 выходит за пределы листа (от %3 до %4).")
                            .arg(name, text).arg(min).arg(max));
        value = int(n);
    }
    return true;
}

bool Parser::run()
{
    while (!mXml.atEnd()) {
        switch (mXml.readNext()) {
        case QXmlStreamReader::DTD:
            // Workbooks of the office suite never carry a DTD; refusing it
            // keeps entity expansion and outside references out altogether.
            return fail(QStringLiteral("В файле есть объявление <!DOCTYPE>, какого не бывает в книгах Excel."));
        case QXmlStreamReader::StartElement:
            if (!enter())
                return false;
            if (!isSs(u"Workbook")) {
                mNotWorkbook = true;
                return fail(QStringLiteral("Это файл XML, но не книга Excel в формате «Таблица XML 2003».")
                            + kSaveAsAdvice);
            }
            readWorkbook();
            if (mXml.hasError())
                return false;
            // Let the reader check what follows the root: comments only.
            while (!mXml.atEnd())
                mXml.readNext();
            return !mXml.hasError();
        case QXmlStreamReader::Invalid:
            return false;
        default:
            break;
        }
    }
    return !mXml.hasError();
}

void Parser::readWorkbook()
{
    while (nextChild()) {
        if (isSs(u"Worksheet"))
            readWorksheet();
        else
            skip();
    }
}

void Parser::readWorksheet()
{
    if (mOut.worksheets().size() >= std::size_t(kMaxWorksheets)) {
        fail(QStringLiteral("В книге больше %1 листов.").arg(kMaxWorksheets));
        return;
    }
    Worksheet& sheet = mOut.addWorksheet(attribute(u"Name").toString());
    WorksheetBuilder builder(sheet);
    while (nextChild()) {
        if (isSs(u"Table"))
            readTable(sheet, builder);
        else
            skip();
    }
    builder.finish();
}

void Parser::readTable(Worksheet& sheet, WorksheetBuilder& builder)
{
    bool ok = false;
    const double defaultWidth = attribute(u"DefaultColumnWidth").trimmed().toDouble(&ok);
    if (ok && std::isfinite(defaultWidth) && defaultWidth >= 0)
        sheet.setDefaultColumnWidth(defaultWidth);
    mMergedDown.clear();
    int nextColumn = 1;
    int nextRow = 1;
    while (nextChild()) {
        if (isSs(u"Column"))
            readColumn(sheet, nextColumn);
        else if (isSs(u"Row"))
            readRow(builder, sheet, nextRow);
        else
            skip();
    }
}

void Parser::readColumn(Worksheet& sheet, int& nextColumn)
{
    const QXmlStreamAttributes attrs = mXml.attributes();
    int index = 0, span = 0;
    if (!intAttribute(attrs, u"Index", nextColumn, 1, kMaxColumns, index)
        || !intAttribute(attrs, u"Span", 0, 0, kMaxColumns - 1, span))
        return;
    bool ok = false;
    const double width = attribute(attrs, u"Width").trimmed().toDouble(&ok);
    if (ok && std::isfinite(width) && width >= 0)
        sheet.setColumnWidth(index, index + span, width);
    nextColumn = std::min(index + span + 1, kMaxColumns);
    skip();
}

void Parser::readRow(WorksheetBuilder& builder, Worksheet& sheet, int& nextRow)
{
    int index = 0, span = 0;
    if (nextRow > kMaxRows) {
        fail(QStringLiteral("В листе «%1» больше строк, чем может быть на листе (%2).").arg(sheet.name()).arg(kMaxRows));
        return;
    }
    const QXmlStreamAttributes attrs = mXml.attributes();
    if (!intAttribute(attrs, u"Index", nextRow, 1, kMaxRows, index)
        || !intAttribute(attrs, u"Span", 0, 0, kMaxRows - 1, span))
        return;
    int nextColumn = 1;
    while (nextChild()) {
        if (isSs(u"Cell"))
            readCell(builder, sheet, index, nextColumn);
        else
            skip();
    }
    builder.endRow(index);
    nextRow = index + span + 1;
}

void Parser::readCell(WorksheetBuilder& builder, Worksheet& sheet, int row, int& nextColumn)
{
    const QXmlStreamAttributes attrs = mXml.attributes();
    int column = 0;
    const bool indexed = !attribute(attrs, u"Index").isNull();
    if (!indexed) {
        // A cell without an index goes past the areas merged down from rows above.
        for (auto it = mMergedDown.upper_bound(nextColumn); it != mMergedDown.begin();) {
            --it;
            const MergedArea& a = it->second;
            if (nextColumn >= a.column + a.columnCount)
                break;
            if (row >= a.row + a.rowCount) {  // ended above this row
                mMergedDown.erase(it);
            } else if (row > a.row) {
                nextColumn = a.column + a.columnCount;
            } else {
                break;
            }
            it = mMergedDown.upper_bound(nextColumn);
        }
        if (nextColumn > kMaxColumns) {
            fail(QStringLiteral("В строке %1 листа «%2» больше ячеек, чем может быть в строке (%3).")
                     .arg(row).arg(sheet.name()).arg(kMaxColumns));
            return;
        }
    }
    int across = 0, down = 0;
    if (!intAttribute(attrs, u"Index", nextColumn, 1, kMaxColumns, column)
        || !intAttribute(attrs, u"MergeAcross", 0, 0, kMaxColumns - 1, across)
        || !intAttribute(attrs, u"MergeDown", 0, 0, kMaxRows - 1, down))
        return;
    across = std::min(across, kMaxColumns - column);
    down = std::min(down, kMaxRows - row);
    if (across > 0 || down > 0) {
        const MergedArea area{row, column, down + 1, across + 1};
        sheet.addMergedArea(area);
        if (down > 0)
            mMergedDown[column] = area;
    }
    while (nextChild()) {
        // Comment, NamedCell, smart tags: not values.
        if (isSs(u"Data"))
            readData(builder, column);
        else
            skip();
    }
    nextColumn = column + across + 1;
}

void Parser::readData(WorksheetBuilder& builder, int column)
{
    const QXmlStreamAttributes attrs = mXml.attributes();
    const QStringView type = attribute(attrs, u"Type").trimmed();
    // The value is all the text inside, the rich-text elements (html:B,
    // html:Font, ...) included.
    mText.resize(0);
    const int level = mDepth;
    while (!mXml.atEnd()) {
        const QXmlStreamReader::TokenType token = mXml.readNext();
        if (token == QXmlStreamReader::Characters) {
            mText.append(mXml.text());
        } else if (token == QXmlStreamReader::StartElement) {
            if (!enter())
                return;
        } else if (token == QXmlStreamReader::EndElement) {
            if (--mDepth < level)
                break;
        } else if (token == QXmlStreamReader::EntityReference) {
            fail(QStringLiteral("В файле есть ссылка на неизвестную сущность XML «&%1;».").arg(mXml.name()));
            return;
        } else if (token == QXmlStreamReader::Invalid) {
            return;
        }
    }
    if (mXml.hasError())
        return;

    if (type == u"Number") {
        bool ok = false;
        const double number = QStringView(mText).trimmed().toDouble(&ok);
        if (ok && std::isfinite(number)) {
            builder.addNumber(column, CellType::Number, number);
            return;
        }
        builder.addText(column, CellType::String, mText);  // kept as written
    } else if (type == u"Boolean") {
        const QStringView t = QStringView(mText).trimmed();
        bool ok = false;
        const double number = t.toDouble(&ok);
        if (ok || t.compare(u"true", Qt::CaseInsensitive) == 0 || t.compare(u"false", Qt::CaseInsensitive) == 0) {
            const bool value = ok ? number != 0.0 : t.compare(u"true", Qt::CaseInsensitive) == 0;
            builder.addNumber(column, CellType::Boolean, value ? 1.0 : 0.0);
        } else {
            builder.addText(column, CellType::String, mText);
        }
    } else if (type == u"DateTime") {
        builder.addText(column, CellType::DateTime, mText);
    } else if (type == u"Error") {
        builder.addText(column, CellType::Error, mText);
    } else {
        builder.addText(column, CellType::String, mText);
    }
}

WorkbookError MakeError(const QString& path, const QString& reason, qint64 line = 0, qint64 column = 0)
{
    return WorkbookError{path, reason, line, column};
}

}  // namespace

QString WorkbookError::message() const
{
    return QStringLiteral("Не удалось открыть файл «%1».\n%2").arg(path, reason);
}

WorkbookError MissingStudentSheetError(const QString& path)
{
    return MakeError(path, QStringLiteral("В книге нет листа «%1» с таблицей учеников.").arg(kStudentSheetName));
}

std::optional<WorkbookError> ReadWorkbook(QIODevice& device, const QString& path, Workbook& workbook)
{
    const QByteArray head = device.peek(8);
    if (head.isEmpty() && device.atEnd())
        return MakeError(path, QStringLiteral("Файл пуст."));
    if (head.startsWith("PK\x03\x04"))
        return MakeError(path, QStringLiteral("Это книга Excel 2007 или новее (.xlsx), а не таблица XML.") + kSaveAsAdvice);
    if (head.startsWith("\xD0\xCF\x11\xE0"))
        return MakeError(path, QStringLiteral("Это книга Excel 97–2003 (.xls), а не таблица XML.") + kSaveAsAdvice);

    Workbook parsed;
    Parser parser(device, parsed);
    if (parser.run()) {
        workbook = std::move(parsed);
        return std::nullopt;
    }
    const QXmlStreamReader& xml = parser.xml();
    const qint64 line = xml.lineNumber();
    const qint64 column = xml.columnNumber() + 1;
    const QString where = QStringLiteral(" (строка %1, позиция %2)").arg(line).arg(column);
    QString reason;
    switch (xml.error()) {
    case QXmlStreamReader::CustomError:
        reason = xml.errorString();
        if (!parser.notWorkbook())
            reason += QStringLiteral(" Место в файле: строка %1, позиция %2.").arg(line).arg(column);
        break;
    case QXmlStreamReader::PrematureEndOfDocumentError:
        reason = QStringLiteral("Файл оборван: он кончается посреди таблицы") + where
                 + QStringLiteral(". Возможно, он был скопирован или сохранён не до конца.");
        break;
    default:
        reason = QStringLiteral("Файл не является правильным документом XML: ошибка разметки") + where
                 + QStringLiteral(". Возможно, это не таблица XML или файл повреждён.");
        break;
    }
    return MakeError(path, reason, line, column);
}

std::optional<WorkbookError> ReadWorkbook(const QByteArray& bytes, const QString& path, Workbook& workbook)
{
    if (bytes.size() > kMaxWorkbookFileSize)
        return MakeError(path, QStringLiteral("Файл слишком большой (больше %1 МБ).").arg(kMaxWorkbookFileSize >> 20));
    QByteArray data = bytes;  // shared, not copied
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return ReadWorkbook(buffer, path, workbook);
}

std::optional<WorkbookError> ReadWorkbookFile(const QString& path, Workbook& workbook)
{
    const QFileInfo info(path);
    if (!info.exists())
        return MakeError(path, QStringLiteral("Такого файла нет."));
    if (info.isDir())
        return MakeError(path, QStringLiteral("Это папка, а не файл."));
    if (info.size() > kMaxWorkbookFileSize)
        return MakeError(path, QStringLiteral("Файл слишком большой (больше %1 МБ).").arg(kMaxWorkbookFileSize >> 20));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return MakeError(path, QStringLiteral("Файл не удаётся прочитать: нет доступа к нему, "
                                              "или он открыт в другой программе."));
    return ReadWorkbook(file, path, workbook);
}

}  // namespace students
