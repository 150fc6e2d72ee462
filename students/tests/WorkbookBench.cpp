// workbook-bench [ROWS...]: writes a grade table of each size (32 cells a
// row, indented as the office suite writes it) in a temporary folder and
// loads each in a fresh process of its own, which prints the load time and
// its peak memory against the file's size.
// workbook-bench --load FILE: that second step alone.

#include "WorkbookReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The process's peak resident memory, in KiB (VmHWM; ru_maxrss would carry
// the parent's peak over the exec).
long PeakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return 0;
}

QByteArray GradeTable(int pupils)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
                     "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
                     " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
                     " <Worksheet ss:Name=\"Sheet1\">\n  <Table>\n";
    for (int r = 1; r <= pupils + 2; ++r) {
        xml += "   <Row>\n";
        for (int c = 1; c <= 32; ++c) {
            if (r == 1 || c <= 2)
                xml += "    <Cell><Data ss:Type=\"String\">Ученик" + QByteArray::number(r) + "</Data></Cell>\n";
            else
                xml += "    <Cell><Data ss:Type=\"Number\">" + QByteArray::number(r == 2 ? c : 3 + (r + c) % 3)
                       + "</Data></Cell>\n";
        }
        xml += "   </Row>\n";
    }
    xml += "  </Table>\n </Worksheet>\n</Workbook>\n";
    return xml;
}

}  // namespace

int Load(const QString& path)
{
    const qint64 bytes = QFile(path).size();
    const long before = PeakKilobytes();
    QElapsedTimer timer;
    timer.start();
    students::Workbook workbook;
    const auto error = students::ReadWorkbookFile(path, workbook);
    const qint64 ms = timer.elapsed();
    if (error) {
        std::fprintf(stderr, "%s\n", error->message().toUtf8().constData());
        return 1;
    }
    const long peak = PeakKilobytes();
    std::printf("file %8.1f MB, load %6lld ms, peak memory %7.1f MB (%.2f x file; %.1f MB before loading)\n",
                bytes / 1048576.0, static_cast<long long>(ms), peak / 1024.0, peak * 1024.0 / double(bytes),
                before / 1024.0);
    return 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() == 3 && app.arguments()[1] == QLatin1String("--load"))
        return Load(app.arguments()[2]);
    QStringList sizes = app.arguments().mid(1);
    if (sizes.isEmpty())
        sizes = {"2000", "50000"};
    QTemporaryDir dir;
    for (const QString& size : sizes) {
        const int pupils = size.toInt();
        const QString path = dir.filePath(size + ".xml");
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(GradeTable(pupils)) < 0)
                return 1;
        }
        std::printf("%6d pupils: ", pupils);
        std::fflush(stdout);
        QProcess load;
        load.setProcessChannelMode(QProcess::ForwardedChannels);
        load.start(app.applicationFilePath(), {"--load", path});
        if (!load.waitForFinished(-1) || load.exitCode() != 0)
            return 1;
    }
    return 0;
}
