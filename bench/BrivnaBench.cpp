// brivna-bench: how long the grade-table steps take on class tables of several sizes,
// and how long the program takes to show its main window. Prints a Markdown table.
//
//   brivna-bench [--sizes 30,2000,50000] [--runs 5] [--name-list 300000] [--no-startup]
//
// For each size it writes a grade table (XML Spreadsheet 2003, 32 columns, the pupils in
// no particular order) and, each in a fresh process of its own on the offscreen platform:
//   - loads the workbook (students::ReadWorkbookFile),
//   - lists the pupils into an empty sorted, editable combo box (students::AppendStudentKeys),
//   - fills the page for one pupil (students::FillPreviewForStudent), the preview and the
//     settings windows created beforehand,
// and reports the median of the runs; then the peak memory of a process that only loads
// the table, and the wall time of that process against liborcus's orcus-xls-xml reading
// the same file, where that tool is installed. Start-up is the time from starting the
// real program on a laid-down Bazy until its main window is mapped, in a private X server.
//
// Then two tables of merged areas (a staircase and areas side by side), each loaded and
// shown in the main window's grid in a process of its own, and loaded as a whole process.
//
// Then, in a process of its own, the settings window with a director's name list of
// 300,000 names in Russian and Kazakh letters: its creation and its close.
//
// The internal modes --measure FILE RUNS, --load FILE, --grid FILE and --names COUNT are
// the child processes.

#include "app/CertificatePage.h"
#include "common/Paths.h"
#include "common/StoredText.h"
#include "preview/PrintVied.h"
#include "settings/Nastroiki.h"
#include "students/CertificateFill.h"
#include "students/SpreadsheetView.h"
#include "students/StudentList.h"
#include "students/WorkbookReader.h"

#ifdef BRIVNA_BENCH_STARTUP
#include "tests/support/XSession.h"
#endif

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <vector>

namespace {

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Ms(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

// The process's peak resident memory so far, in KiB (VmHWM: ru_maxrss would carry the
// parent's peak over the exec).
long PeakKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return 0;
}

// A class table as the office suite writes it: one indented element a line, headings in
// row 1, the column numbers in row 2, then one pupil a row: surname, given names, 29
// grades 3 to 5 as numbers, the certificate number. Rows come in a scrambled order, so
// the list is not built by appending at its end.
QByteArray GradeTable(int pupils) {
    static const char* const kSurnames[] = {"Абаев",   "Жумабекова", "Иванов",   "Қасымов", "Нұрланова", "Петрова",
                                            "Сейітов", "Смирнов",    "Төлеуова", "Ушаков",  "Әлиев",     "Ғабитова"};
    static const char* const kNames[] = {"Айгерим Сериковна", "Ерлан Маратович",    "Иван Петрович",
                                         "Мария Андреевна",   "Нұрсұлтан Асқарұлы", "Өмір Бекұлы"};
    QByteArray xml;
    xml.reserve(qsizetype(pupils + 2) * 32 * 52 + 1024);
    xml +=
        "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
        " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\n"
        " xmlns:x=\"urn:schemas-microsoft-com:office:excel\"\n"
        " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
        " <Worksheet ss:Name=\"Sheet1\">\n  <Table ss:ExpandedColumnCount=\"32\" ss:ExpandedRowCount=\"" +
        QByteArray::number(pupils + 2) + "\" x:FullColumns=\"1\" x:FullRows=\"1\">\n";
    auto text = [&xml](const QByteArray& value) {
        xml += "    <Cell><Data ss:Type=\"String\">" + value + "</Data></Cell>\n";
    };
    auto number = [&xml](int value) {
        xml += "    <Cell><Data ss:Type=\"Number\">" + QByteArray::number(value) + "</Data></Cell>\n";
    };
    xml += "   <Row>\n";
    text("Фамилия");
    text("Имя, отчество");
    for (int c = 3; c <= 31; ++c)
        text("Предмет " + QByteArray::number(c - 2));
    text("Номер аттестата");
    xml += "   </Row>\n   <Row>\n";
    for (int c = 1; c <= 32; ++c)
        number(c);
    xml += "   </Row>\n";
    // A full-period step through 0..pupils-1 scrambles the order.
    const qint64 step = pupils % 7919 ? 7919 : 1;  // a prime: coprime with every other size
    for (int i = 0; i < pupils; ++i) {
        const int p = int((qint64(i) * step) % pupils);
        xml += "   <Row>\n";
        text(QByteArray(kSurnames[p % 12]) + QByteArray::number(p));
        text(kNames[p % 6]);
        for (int c = 3; c <= 31; ++c)
            number(3 + (p + c) % 3);
        text("ЖОБ " + QByteArray::number(1000000 + p));
        xml += "   </Row>\n";
    }
    xml += "  </Table>\n </Worksheet>\n</Workbook>\n";
    return xml;
}

// The load of a table in ms; nullopt, after its message, when it is refused.
std::optional<double> TimedLoad(const QString& path, students::Workbook& workbook) {
    QElapsedTimer timer;
    timer.start();
    if (const auto error = students::ReadWorkbookFile(path, workbook)) {
        std::fprintf(stderr, "%s\n", qPrintable(error->message()));
        return std::nullopt;
    }
    return Ms(timer);
}

// Tables of merged areas that took the reader and the grid the square of their number:
// a staircase, each row one cell merged down to the end of the sheet, each cell placed
// right of the areas of the rows above; and areas side by side in row 1, merged down over
// rows of cells without an index, each placed right of all of them.
QByteArray MergeTable(const QByteArray& rows) {
    return "<?xml version=\"1.0\"?>\n<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
           " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n <Worksheet ss:Name=\"Sheet1\">\n  <Table>\n" +
           rows + "  </Table>\n </Worksheet>\n</Workbook>\n";
}

QByteArray StaircaseTable(int rows) {
    QByteArray xml;
    for (int row = 1; row <= rows; ++row)
        xml += "   <Row><Cell ss:MergeDown=\"1048000\"><Data ss:Type=\"String\">s" + QByteArray::number(row) +
               "</Data></Cell></Row>\n";
    return MergeTable(xml);
}

QByteArray SideBySideTable(int areas, int rows) {
    QByteArray xml = "   <Row>";
    for (int column = 1; column <= areas; ++column)
        xml += "<Cell ss:MergeDown=\"" + QByteArray::number(rows) + "\"><Data ss:Type=\"Number\">" +
               QByteArray::number(column) + "</Data></Cell>";
    xml += "</Row>\n";
    for (int row = 2; row <= rows + 1; ++row)
        xml += "   <Row><Cell><Data ss:Type=\"String\">r" + QByteArray::number(row) + "</Data></Cell></Row>\n";
    return MergeTable(xml);
}

// --grid FILE: prints "LOAD_MS GRID_MS": the load, then the main window's grid given the
// workbook, shown at the main window's size and painted once.
int MeasureGrid(const QString& path) {
    students::Workbook workbook;
    const std::optional<double> loadMs = TimedLoad(path, workbook);
    if (!loadMs)
        return 1;
    students::SpreadsheetView grid;
    grid.resize(905, 505);
    QElapsedTimer timer;
    timer.start();
    grid.setWorkbook(std::move(workbook));
    grid.show();
    QApplication::processEvents();
    grid.grab();
    const double gridMs = Ms(timer);
    std::printf("%.3f %.3f\n", *loadMs, gridMs);
    return 0;
}

// --load FILE: one load; prints "PEAK_KIB_BEFORE PEAK_KIB_AFTER".
int LoadOnce(const QString& path) {
    const long before = PeakKilobytes();
    students::Workbook workbook;
    if (const auto error = students::ReadWorkbookFile(path, workbook)) {
        std::fprintf(stderr, "%s\n", qPrintable(error->message()));
        return 1;
    }
    std::printf("%ld %ld\n", before, PeakKilobytes());
    return 0;
}

// --measure FILE RUNS BAZY: prints the medians "LOAD_MS LIST_MS FILL_MS ITEMS".
int Measure(const QString& path, int runs, const QString& bazy) {
    // The settings window's load reads its files from a program folder of its own.
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("Bazy")));
    for (const QString& name : QDir(bazy).entryList(QDir::Files))
        QFile::copy(bazy + QLatin1Char('/') + name, folder.filePath(QStringLiteral("Bazy/") + name));
    common::SetProgramFolder(folder.path());
    QDir::setCurrent(folder.path());
    preview::printVied();
    settings::nastroiki();

    std::vector<double> load, list, fill;
    int items = 0;
    for (int run = 0; run < runs; ++run) {
        students::Workbook workbook;
        const std::optional<double> loadMs = TimedLoad(path, workbook);
        if (!loadMs)
            return 1;
        load.push_back(*loadMs);
        QElapsedTimer timer;
        const students::Worksheet* sheet = students::FindStudentSheet(workbook);
        if (!sheet)
            return 1;

        QComboBox combo;  // as the main window's pupil list
        combo.setEditable(true);
        combo.setInsertPolicy(QComboBox::NoInsert);
        timer.start();
        students::AppendStudentKeys(sheet, combo);
        list.push_back(Ms(timer));
        items = combo.count();

        // The pupil of the last row: every row is compared before the last one wins.
        const QString key = students::StudentKey(*sheet, sheet->lastRow());
        timer.restart();
        const std::optional<int> row = students::LastMatchingStudentRow(*sheet, key);
        if (!row)
            return 1;
        students::CertificatePage& page = app::PreviewWindowPage();
        page.setCaptions(
            students::FillPreviewForStudent(*sheet, *row, page.settings(), students::PrintLanguage::Russian));
        fill.push_back(Ms(timer));
        if (preview::printVied().caption(2) != sheet->cellText(sheet->lastRow(), 1))
            return 1;
    }
    std::printf("%.3f %.3f %.3f %d\n", Median(load), Median(list), Median(fill), items);
    return 0;
}

// COUNT different names as a school's lists hold them: surname, given name, patronymic in
// Russian and Kazakh letters, every other surname in capitals, so that no two are equal
// ignoring case and the comparisons fold the case of Cyrillic letters. 480,000 names come
// from the word lists; beyond that a number follows the name. In a scrambled order.
QStringList SchoolNames(int count) {
    static const char* const kRoots[] = {
        "Абдрахман",  "Ахмет",  "Әбіл",     "Әлімжан",  "Байтұрсын", "Бекмұхамед", "Ғабит",   "Ғали",   "Дәулет",
        "Ерғали",     "Есен",   "Жақсылық", "Жұмабай",  "Зейнолла",  "Ибраһим",    "Ізбасар", "Қайрат", "Қасым",
        "Құрманғали", "Мәди",   "Мұқан",    "Назарбай", "Нұрғали",   "Оразалы",    "Өмірзақ", "Өтеген", "Рақым",
        "Сағын",      "Сәрсен", "Сейіт",    "Смағұл",   "Тәжібай",   "Төлеген",    "Тұрсын",  "Үмбет",  "Үсен",
        "Хамит",      "Шәкен",  "Шәріп",    "Ыбырай",   "Ілияс",     "Иван",       "Петр",    "Смирн",  "Кузнец",
        "Соколь",     "Попк",   "Лебед",    "Морозь",   "Волк"};
    static const char* const kSuffixes[] = {"ов", "ова", "ин", "ина", "бек", "баев", "баева", "жанов"};
    static const char* const kGiven[] = {
        "Айгерим", "Айдана", "Ақбота",   "Әсел",   "Әлия",   "Гүлнар", "Дана",     "Динара", "Жансая",  "Жұлдыз",
        "Зере",    "Інжу",   "Қарлығаш", "Мадина", "Мөлдір", "Нұргүл", "Салтанат", "Сәуле",  "Томирис", "Үміт",
        "Арман",   "Асқар",  "Бауыржан", "Ғалым",  "Дәурен", "Ерлан",  "Жандос",   "Қанат",  "Мұрат",   "Нұрлан",
        "Өркен",   "Рүстем", "Серік",    "Талғат", "Ұлан",   "Иван",   "Мария",    "Сергей", "Елена",   "Дмитрий"};
    static const char* const kPatronymics[] = {
        "Сериковна", "Маратовна", "Ерланқызы",  "Асқарқызы", "Бекқызы",    "Нұрланқызы", "Қанатқызы", "Өмірқызы",
        "Петровна",  "Андреевна", "Сергеевна",  "Ивановна",  "Дмитриевна", "Әліқызы",    "Ғалымқызы", "Маратович",
        "Ерланұлы",  "Асқарұлы",  "Бекұлы",     "Нұрланұлы", "Қанатұлы",   "Өмірұлы",    "Петрович",  "Андреевич",
        "Сергеевич", "Иванович",  "Дмитриевич", "Әліұлы",    "Ғалымұлы",   "Төлегенұлы"};
    constexpr qint64 kRootCount = std::size(kRoots), kSuffixCount = std::size(kSuffixes),
                     kGivenCount = std::size(kGiven), kPatronymicCount = std::size(kPatronymics);
    QStringList names;
    names.reserve(count);
    const qint64 step = count % 7919 ? 7919 : 1;  // a prime: a full-period walk through 0..count-1
    for (qint64 i = 0; i < count; ++i) {
        qint64 p = (i * step) % count;
        QString surname = QString::fromUtf8(kRoots[p % kRootCount]);
        p /= kRootCount;
        surname += QString::fromUtf8(kSuffixes[p % kSuffixCount]);
        p /= kSuffixCount;
        QString name =
            (i % 2 ? surname.toUpper() : surname) + QLatin1Char(' ') + QString::fromUtf8(kGiven[p % kGivenCount]);
        p /= kGivenCount;
        name += QLatin1Char(' ') + QString::fromUtf8(kPatronymics[p % kPatronymicCount]);
        p /= kPatronymicCount;
        if (p > 0)
            name += QLatin1Char(' ') + QString::number(p);
        names.append(name);
    }
    return names;
}

// --names COUNT: a director's name list of COUNT different names in "Bazy/3.txt"; prints
// "LOAD_MS CLOSE_MS ITEMS BYTES": the settings window's creation (the six lists read and
// sorted into their boxes, the settings file read) and its close with a new name in the
// director's box (the name joins the list, duplicates are removed, every file is written).
int MeasureNameList(int count) {
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("Bazy")));
    common::SetProgramFolder(folder.path());
    QDir::setCurrent(folder.path());
    const QString listPath = folder.filePath(QStringLiteral("Bazy/3.txt"));
    {
        const std::optional<QByteArray> names = common::JoinStoredLines(SchoolNames(count));
        QFile file(listPath);
        if (!names || !file.open(QIODevice::WriteOnly) || file.write(*names) != names->size())
            return 1;
    }
    const qint64 bytes = QFileInfo(listPath).size();
    QElapsedTimer timer;
    timer.start();
    settings::Nastroiki& window = settings::nastroiki();
    const double loadMs = Ms(timer);
    const int items = window.combo(1).count();
    window.combo(1).setEditText(QStringLiteral("Оспанова Гүлнар Маратқызы"));
    timer.restart();
    window.close();
    const double closeMs = Ms(timer);
    // Every name kept, the new one added.
    const common::LinesRead written = common::ReadAllLines(listPath);
    if (items != count || written.error || written.lines.size() != count + 1)
        return 1;
    std::printf("%.3f %.3f %d %lld\n", loadMs, closeMs, items, static_cast<long long>(bytes));
    return 0;
}

// The wall time of a program run to its end, in ms, or nullopt when it failed: crashed,
// or (with checkExit) ended with a non-zero status, or wrote to its error output.
std::optional<double> TimeProcess(const QString& program, const QStringList& arguments, bool checkExit = true) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
        (checkExit && process.exitCode() != 0))
        return std::nullopt;
    const double ms = Ms(timer);
    if (!process.readAllStandardError().trimmed().isEmpty())
        return std::nullopt;
    return ms;
}

// Whether orcus-xls-xml reads every cell of the table: its check format gives one line a
// cell. Its exit status says nothing (0.17 ends with 1 after a good read).
bool OrcusReadsWholeTable(const QString& orcus, const QString& path, int pupils) {
    QProcess process;
    process.start(orcus, {"-f", "check", path});
    if (!process.waitForFinished(600000))
        return false;
    const QByteArray out = process.readAllStandardOutput();
    return out.count('\n') >= qsizetype(pupils + 2) * 32 && out.contains(QByteArray::number(1000000 + (pupils - 1)));
}

QString RunForOutput(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(1800000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

#ifdef BRIVNA_BENCH_STARTUP
// Median ms from starting the program until its main window is mapped, over `runs`
// starts after one unreported warm-up; nullopt when the X server or the program failed.
std::optional<double> StartUpMs(int runs) {
    testsupport::XSession x;
    if (!x.ready())
        return std::nullopt;
    QTemporaryDir folder;
    const QString binary = folder.filePath(QStringLiteral("brivna"));
    QFile::copy(QStringLiteral(BRIVNA_BINARY), binary);
    QDir().mkpath(folder.filePath(QStringLiteral("Bazy")));
    for (const QString& name : QDir(QStringLiteral(LAID_DOWN_BAZY)).entryList(QDir::Files))
        QFile::copy(QStringLiteral(LAID_DOWN_BAZY "/") + name, folder.filePath(QStringLiteral("Bazy/") + name));
    std::vector<double> times;
    for (int run = 0; run <= runs; ++run) {
        QProcess program;
        program.setProcessEnvironment(x.environment());
        program.setWorkingDirectory(folder.path());
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        program.start(binary, {});
        std::optional<double> mapped;
        while (timer.elapsed() < 20000 && program.state() != QProcess::NotRunning) {
            // --onlyvisible: the window is mapped (viewable).
            if (!x.run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Brivna$"})
                     .trimmed()
                     .isEmpty()) {
                mapped = Ms(timer);
                break;
            }
            program.waitForFinished(2);
        }
        x.closeWindow(QStringLiteral("Brivna"));
        if (testsupport::RunToEnd(program, 20000) != 0 || !mapped)
            return std::nullopt;
        if (run > 0)
            times.push_back(*mapped);
    }
    return Median(times);
}
#endif

QString Ratio(std::optional<double> ours, std::optional<double> theirs) {
    if (!ours || !theirs || *theirs <= 0)
        return QStringLiteral("—");
    return QString::number(*ours / *theirs, 'f', 2);
}

QString MsText(std::optional<double> ms) {
    if (!ms)
        return QStringLiteral("—");
    return QString::number(*ms, 'f', *ms < 10 ? 2 : (*ms < 100 ? 1 : 0)) + QStringLiteral(" ms");
}

}  // namespace

int main(int argc, char** argv) {
    const QStringList args = [&] {
        QStringList list;
        for (int i = 0; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    if (args.size() == 3 && args[1] == QLatin1String("--load")) {
        QCoreApplication app(argc, argv);
        return LoadOnce(args[2]);
    }
    if (args.size() == 3 && args[1] == QLatin1String("--names")) {
        QApplication app(argc, argv);
        return MeasureNameList(args[2].toInt());
    }
    if (args.size() == 3 && args[1] == QLatin1String("--grid")) {
        QApplication app(argc, argv);
        return MeasureGrid(args[2]);
    }
    if (args.size() == 5 && args[1] == QLatin1String("--measure")) {
        QApplication app(argc, argv);
        return Measure(args[2], args[3].toInt(), args[4]);
    }

    QCoreApplication app(argc, argv);
    QList<int> sizes{30, 2000, 50000};
    int runs = 5;
    bool startUp = true;
    int names = 300000;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--sizes") && i + 1 < args.size()) {
            sizes.clear();
            for (const QString& s : args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts))
                sizes << s.toInt();
        } else if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) {
            runs = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--name-list") && i + 1 < args.size()) {
            names = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--no-startup")) {
            startUp = false;
        } else {
            std::fprintf(
                stderr, "usage: brivna-bench [--sizes 30,2000,50000] [--runs 5] [--name-list 300000] [--no-startup]\n");
            return 2;
        }
    }

    const QString orcus = QStandardPaths::findExecutable(QStringLiteral("orcus-xls-xml"));
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QTemporaryDir dir;
    const QString self = QCoreApplication::applicationFilePath();

    std::printf(
        "| pupils | file | load | list | load + list | fill one pupil | peak memory of a load | "
        "load, whole process | orcus-xls-xml | ours / orcus |\n"
        "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    std::fflush(stdout);
    for (const int pupils : sizes) {
        const QString path = dir.filePath(QString::number(pupils) + QStringLiteral(".xml"));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(GradeTable(pupils)) < 0)
                return 1;
        }
        const double fileMb = QFileInfo(path).size() / 1048576.0;
        // Large tables take seconds a run: fewer runs.
        const int sizeRuns = pupils >= 20000 ? std::min(runs, 3) : runs;

        const QStringList measured =
            RunForOutput(self, {"--measure", path, QString::number(sizeRuns), QStringLiteral(LAID_DOWN_BAZY)},
                         offscreen)
                .split(QLatin1Char(' '));
        if (measured.size() != 4 || measured[3].toInt() != pupils) {
            std::fprintf(stderr, "the measuring run failed for %d pupils\n", pupils);
            return 1;
        }
        const double loadMs = measured[0].toDouble();
        const double listMs = measured[1].toDouble();
        const double fillMs = measured[2].toDouble();

        const QStringList peak = RunForOutput(self, {"--load", path}, offscreen).split(QLatin1Char(' '));
        if (peak.size() != 2)
            return 1;
        const double peakMb = peak[1].toDouble() / 1024;
        const double grownMb = (peak[1].toDouble() - peak[0].toDouble()) / 1024;

        // The peer reads the same file and builds its own cell store, writing nothing.
        const bool orcusReads = !orcus.isEmpty() && OrcusReadsWholeTable(orcus, path, pupils);
        std::vector<double> ours, theirs;
        for (int run = 0; run < sizeRuns; ++run) {
            if (const auto ms = TimeProcess(self, {"--load", path}))
                ours.push_back(*ms);
            if (orcusReads)
                if (const auto ms = TimeProcess(orcus, {"-f", "none", path}, false))
                    theirs.push_back(*ms);
        }
        const std::optional<double> oursMs = ours.empty() ? std::nullopt : std::optional(Median(ours));
        const std::optional<double> theirsMs = theirs.empty() ? std::nullopt : std::optional(Median(theirs));

        std::printf("| %d | %.2f MB | %s | %s | %s | %s | %.1f MB (+%.1f MB, %.2f × file) | %s | %s | %s |\n", pupils,
                    fileMb, qPrintable(MsText(loadMs)), qPrintable(MsText(listMs)), qPrintable(MsText(loadMs + listMs)),
                    qPrintable(MsText(fillMs)), peakMb, grownMb, grownMb / fileMb, qPrintable(MsText(oursMs)),
                    qPrintable(MsText(theirsMs)), qPrintable(Ratio(oursMs, theirsMs)));
        std::fflush(stdout);
    }
    {
        std::printf(
            "\n| merged areas | file | load | grid shown and painted | load, whole process | peak memory of a load "
            "|\n|---|---:|---:|---:|---:|---:|\n");
        const struct {
            const char* name;
            QByteArray xml;
        } tables[] = {{"staircase: 16,383 rows, each merged down", StaircaseTable(16383)},
                      {"16,383 side by side in row 1 over 20,000 rows", SideBySideTable(16383, 20000)}};
        for (const auto& table : tables) {
            const QString path = dir.filePath(QStringLiteral("merges.xml"));
            {
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(table.xml) < 0)
                    return 1;
            }
            const QStringList measured = RunForOutput(self, {"--grid", path}, offscreen).split(QLatin1Char(' '));
            const QStringList peak = RunForOutput(self, {"--load", path}, offscreen).split(QLatin1Char(' '));
            if (measured.size() != 2 || peak.size() != 2) {
                std::fprintf(stderr, "the merged-area run failed for the %s\n", table.name);
                return 1;
            }
            std::vector<double> whole;
            for (int run = 0; run < runs; ++run)
                if (const auto ms = TimeProcess(self, {"--load", path}))
                    whole.push_back(*ms);
            std::printf("| %s | %.2f MB | %s | %s | %s | %.1f MB |\n", table.name, table.xml.size() / 1048576.0,
                        qPrintable(MsText(measured[0].toDouble())), qPrintable(MsText(measured[1].toDouble())),
                        qPrintable(MsText(whole.empty() ? std::nullopt : std::optional(Median(whole)))),
                        peak[1].toDouble() / 1024);
            std::fflush(stdout);
        }
    }
    {
        const QStringList measured =
            RunForOutput(self, {"--names", QString::number(names)}, offscreen).split(QLatin1Char(' '));
        if (measured.size() != 4 || measured[2].toInt() != names) {
            std::fprintf(stderr, "the name-list run failed for %d names\n", names);
            return 1;
        }
        std::printf(
            "\n| director's name list | settings window created (lists read and sorted) | "
            "closed with a new name (list de-duplicated and saved) |\n|---:|---:|---:|\n"
            "| %d names, %.2f MB, Russian and Kazakh | %s | %s |\n",
            names, measured[3].toDouble() / 1048576.0, qPrintable(MsText(measured[0].toDouble())),
            qPrintable(MsText(measured[1].toDouble())));
        std::fflush(stdout);
    }
#ifdef BRIVNA_BENCH_STARTUP
    if (startUp) {
        const std::optional<double> ms = StartUpMs(runs);
        std::printf("| start-up: main window mapped | %s | | | | | | | | |\n", qPrintable(MsText(ms)));
    }
#else
    Q_UNUSED(startUp);
#endif
    std::printf("\nMedians of %d runs (at most 3 for 20,000 pupils and more); start-up after one warm-up run.\n", runs);
    std::fflush(stdout);
    return 0;
}
