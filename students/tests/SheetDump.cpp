// sheet-dump [--count] FILE SHEETNAME
// Prints the non-empty cells of one worksheet as "row<TAB>column<TAB>text"
// lines, 1-based, in row then column order; tab, newline and backslash in
// the text as \t, \n and \\. With --count only loads the file and prints
// "ROWS<TAB>CELLS": how many rows and cells hold a value (a load timed as a
// whole process without the printing). Exits with 1 and a message on stderr
// when the file cannot be loaded or has no such sheet, 2 on wrong arguments.

#include "students/WorkbookReader.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

QByteArray Escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out.toUtf8();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool count = args.size() > 1 && args[1] == QLatin1String("--count");
    if (count)
        args.removeAt(1);
    if (args.size() != 3) {
        std::fputs("usage: sheet-dump [--count] FILE SHEETNAME\n", stderr);
        return 2;
    }
    students::Workbook workbook;
    if (const auto error = students::ReadWorkbookFile(args[1], workbook)) {
        std::fprintf(stderr, "%s\n", error->message().toUtf8().constData());
        return 1;
    }
    const students::Worksheet* sheet = workbook.worksheet(args[2]);
    if (!sheet) {
        std::fprintf(stderr, "%s: no worksheet \"%s\"\n", args[1].toUtf8().constData(), args[2].toUtf8().constData());
        return 1;
    }
    if (count) {
        qint64 rows = 0, cells = 0;
        int lastRow = 0;
        sheet->forEachCell([&](int row, int, const students::CellValue&) {
            rows += row != lastRow;
            lastRow = row;
            ++cells;
        });
        std::printf("%lld\t%lld\n", static_cast<long long>(rows), static_cast<long long>(cells));
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    QByteArray out;
    sheet->forEachCell([&out, sheet](int row, int column, const students::CellValue&) {
        const QString text = sheet->cellText(row, column);
        if (text.isEmpty())
            return;
        out += QByteArray::number(row) + '\t' + QByteArray::number(column) + '\t' + Escaped(text) + '\n';
    });
    QFile stdoutFile;
    stdoutFile.open(stdout, QIODevice::WriteOnly);
    return stdoutFile.write(out) == out.size() ? 0 : 1;
}
