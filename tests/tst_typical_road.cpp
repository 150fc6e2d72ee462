// The real program in a real X server, used from start to end as a user would: open a
// class's grade table, pick a pupil, show the preview, move a field with a slider, print
// and close. The page that reached the printer and the layout file are then checked.
//
// The printing test needs a default printer that writes PDF: it runs under
// preview/tests/with-cups.sh, which gives the PDF folder in BRIVNA_PDF_OUT.
// With BRIVNA_SCREENSHOTS=DIR the windows the README shows are saved there as PNG files.

#include "app/MainButtons.h"
#include "common/FieldTable.h"
#include "preview/PreviewButtons.h"
#include "preview/PrintVied.h"
#include "preview/Printing.h"
#include "tests/support/PdfProbe.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/WholeProgramTest.h"
#include "tests/support/XSession.h"
#include "text_format/TextFormat.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>

using testsupport::ButtonCentre;
using testsupport::Px;
using testsupport::ReadBytes;
using testsupport::RunningProgram;
using testsupport::WriteBytes;
using testsupport::XSession;

namespace {

// Window coordinates at 96 dpi: 15 twips to the pixel (testsupport::Px).
constexpr int kMainClientWidth = 13950;  // twips
constexpr int kMainClientHeight = 9450;
constexpr double kToleranceMm = 0.5;

// The sliders of the preview window and the pupil list of the main window, as placed
// by their windows' designs (left, top, width, height in twips).
constexpr QRect kHScroll1(0, 8280, 11655, 255);
constexpr QRect kVScroll1(11640, 0, 255, 8295);
constexpr QRect kCombo1(1800, 720, 6015, 315);
constexpr int kSmallChange = 20;
constexpr int kLargeChange = 500;

// A class's grade table: surname, given names, grades 5, 4 and 3 in columns 3 to 31 as
// number cells, the certificate number in column 32. Rows are not in the list's order.
struct Pupil {
    const char* surname;
    const char* givenNames;
    const char* certificate;
    int grade(int column) const { return 5 - (seed + column) % 3; }
    int seed;
};
// clang-format off
const std::array<Pupil, 3> kPupils{{
    {"Қасымов", "Ерлан Маратович", "ЖОБ 0012347", 0},
    {"Борисов", "Иван Петрович", "ЖОБ 0012346", 1},
    {"Ахметова", "Айгерим Сериковна", "ЖОБ 0012345", 2},
}};
// clang-format on
// The pupil picked: the second item of the sorted list (Ахметова, Борисов, Қасымов).
const Pupil& kPicked = kPupils[1];
constexpr int kPickedListIndex = 1;
const QString kFirstListed = QStringLiteral("Ахметова Айгерим Сериковна");

QByteArray GradeTableXml() {
    auto cell = [](const QByteArray& type, const QByteArray& value) {
        return "    <Cell><Data ss:Type=\"" + type + "\">" + value + "</Data></Cell>\n";
    };
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
        " xmlns:o=\"urn:schemas-microsoft-com:office:office\"\n"
        " xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
        " <Worksheet ss:Name=\"Sheet1\">\n  <Table ss:ExpandedColumnCount=\"32\" ss:ExpandedRowCount=\"5\">\n";
    xml += "   <Row>\n" + cell("String", "Фамилия") + cell("String", "Имя, отчество");
    for (int c = 3; c <= 31; ++c)
        xml += cell("String", "Предмет " + QByteArray::number(c - 2));
    xml += cell("String", "Номер аттестата") + "   </Row>\n   <Row>\n";
    for (int c = 1; c <= 32; ++c)
        xml += cell("Number", QByteArray::number(c));
    xml += "   </Row>\n";
    for (const Pupil& p : kPupils) {
        xml += "   <Row>\n" + cell("String", p.surname) + cell("String", p.givenNames);
        for (int c = 3; c <= 31; ++c)
            xml += cell("Number", QByteArray::number(p.grade(c)));
        xml += cell("String", p.certificate) + "   </Row>\n";
    }
    xml += "  </Table>\n </Worksheet>\n</Workbook>\n";
    return xml;
}

// What the page carries for the picked pupil in Russian with the laid-down settings
// (school name and signatories empty): field number and caption.
QList<QPair<int, QString>> ExpectedCaptions(const Pupil& p) {
    static const QString kWords[] = {QString(),
                                     QString(),
                                     QString(),
                                     QStringLiteral("3 (удовлетв)"),
                                     QStringLiteral("4 (хорошо)"),
                                     QStringLiteral("5 (отлично)")};
    QList<QPair<int, QString>> captions{
        {1, QString::fromUtf8(p.certificate)}, {2, QString::fromUtf8(p.surname)}, {3, QString::fromUtf8(p.givenNames)}};
    for (int k = 6; k <= 32; ++k)
        captions.append({k, kWords[p.grade(k - 3)]});
    captions.append({36, kWords[p.grade(30)]});
    captions.append({38, kWords[p.grade(31)]});
    return captions;
}

// A program folder of the test's own: a copy of the binary and the laid-down Bazy.
struct ProgramFolder : testsupport::ProgramFolder {
    ProgramFolder() : testsupport::ProgramFolder(QStringLiteral(BRIVNA_BINARY), QStringLiteral(LAID_DOWN_BAZY)) {}
};

// The laid-down layout file's lines, without their CR LF.
QList<QByteArray> LaidDownLayoutLines() {
    QList<QByteArray> lines = ReadBytes(QStringLiteral(LAID_DOWN_BAZY "/1.txt")).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    return lines;
}

// The stored coordinate of a slot, by the layout file's line order: slots 1 to 74 on
// lines 1 to 74, the settings on lines 75 to 90, slots 76 to 79 on lines 91 to 94.
int LayoutLine(int slot) { return slot <= 74 ? slot : slot + 15; }

QString ScreenshotFolder() { return qEnvironmentVariable("BRIVNA_SCREENSHOTS"); }

// The user at the keyboard and mouse of one X session, who looks at the screen before
// going on: a step whose effect does not show is made again where that is what a user
// would do, and a step whose effect never shows logs the screen.
class User {
public:
    User(const XSession& x, const RunningProgram& program) : mX(x), mProgram(program) {}

    bool click(const QString& window, QPoint at) const { return mProgram.click(window, at); }
    bool activate(const QString& window) const { return mX.focus(window); }
    bool keys(const QString& window, const QStringList& names) const { return mX.pressKeys(window, names); }
    // A visible titled window of the process that is none of `known` (tool tips and
    // pop-ups have no title), or empty after the timeout.
    QString waitForNewWindow(qint64 pid, const QStringList& known) const {
        QString found;
        mX.waitUntil(
            [&] {
                const QStringList ids =
                    mX.run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(pid)})
                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                for (const QString& id : ids) {
                    const QString window = id.trimmed();
                    if (!known.contains(window) &&
                        !mX.run(QStringLiteral("xdotool"), {"getwindowname", window}).trimmed().isEmpty())
                        found = window;
                }
                return !found.isEmpty();
            },
            QStringLiteral("a new titled window of the program"));
        return found;
    }
    // Types `text` into the focused field of the window until the field holds it: keys
    // that reached the window before its field was ready are typed again over them.
    bool enterText(const QString& window, const QString& text) const {
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (!mX.pressKeys(window, {"ctrl+a"}) || !mX.typeText(window, text))
                return false;
            const QString holds = mX.copiedText(window, text);
            if (holds == text)
                return true;
            qWarning().noquote() << QStringLiteral("typing %1: the field holds \"%2\" instead of \"%3\"; %4")
                                        .arg(attempt)
                                        .arg(holds, text, mX.describeScreen());
        }
        return false;
    }
    // Presses Return in the window until it closes: a file dialog whose name field shows
    // its completions takes the first Return to close the list of completions.
    bool confirm(const QString& window, const QString& title) const {
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (!mX.pressKeys(window, {"Return"}))
                return false;
            if (mX.waitForNoWindow(title, 15000))
                return true;
        }
        return false;
    }
    // With BRIVNA_SCREENSHOTS set, saves the window's client area there.
    void screenshot(const QString& window, const QString& name) const {
        const QString folder = ScreenshotFolder();
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        mProgram.waitUntilIdle();  // the window has finished painting
        mX.screenshot(window, QDir(folder).filePath(name + QStringLiteral(".png")));
    }

private:
    const XSession& mX;
    const RunningProgram& mProgram;
};

// The jobs the test's print server holds, finished ones too, one line each (lpstat).
QStringList ServerJobs() {
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o")});
    if (!lpstat.waitForFinished(20000))
        return {QStringLiteral("lpstat did not answer")};
    return QString::fromUtf8(lpstat.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The newest PDF in the folder once it has content, or empty after the timeout.
QString WaitForPdf(const QString& folder, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    do {
        const QFileInfoList files = QDir(folder).entryInfoList({"*.pdf"}, QDir::Files, QDir::Time);
        if (!files.isEmpty() && files.first().size() > 0) {
            const QString path = files.first().filePath();
            if (!ReadPdfWords(path).size.isEmpty())
                return path;
        }
        QThread::msleep(200);
    } while (timer.elapsed() < timeoutMs);
    return {};
}

// The corner of the printable area of the queue's default page, in points from the
// page's top-left corner, from the queue's own description; null when unreadable.
std::optional<QPointF> PrintableCorner(const QSizeF& page) {
    QFile ppd(qEnvironmentVariable("BRIVNA_CUPS_PPD"));
    if (!ppd.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromLatin1(ppd.readAll());
    const QString paper = QRegularExpression(QStringLiteral("\\*DefaultPageSize: *(\\S+)")).match(text).captured(1);
    const QRegularExpressionMatch area =
        QRegularExpression(
            QStringLiteral("\\*ImageableArea %1/[^:]*: *\"([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9.]+)\"").arg(paper))
            .match(text);
    if (paper.isEmpty() || !area.hasMatch())
        return std::nullopt;
    // PPD areas count up from the bottom of the page.
    return QPointF(area.captured(1).toDouble(), page.height() - area.captured(4).toDouble());
}

// One caption of the page at its place: top and left in twips.
struct ExpectedField {
    int number;
    QString caption;
    int top, left;
    QRectF boxPt(QPointF corner) const {
        const common::FieldSpec& spec = common::Field(number);
        return {corner.x() + left / 20.0, corner.y() + top / 20.0, spec.width / 20.0, spec.height / 20.0};
    }
    QString describe(QPointF corner) const {
        const QRectF b = boxPt(corner);
        return QStringLiteral("field %1 \"%2\" in the box %3,%4 %5x%6 pt")
            .arg(number)
            .arg(caption)
            .arg(b.left())
            .arg(b.top())
            .arg(b.width())
            .arg(b.height());
    }
};

// The words whose centre lies in the box, in reading order.
QList<PdfWord> WordsInBox(const PdfPage& page, const QRectF& box) {
    QList<PdfWord> words;
    for (const PdfWord& w : page.words)
        if (box.contains(w.box.center()))
            words.append(w);
    std::sort(words.begin(), words.end(),
              [](const PdfWord& a, const PdfWord& b) { return a.box.left() < b.box.left(); });
    return words;
}

bool IsReadable(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

// The page the fields make, painted as the print button paints it, by Qt's own PDF
// writer with its origin at the same corner of a page of the same size, every field in
// the laid-down text format.
bool PaintReference(const QList<ExpectedField>& fields, const QSizeF& pageSize, QPointF corner, const QString& path) {
    const text_format::TextFormat format = text_format::ReadTextFormat(QStringLiteral(LAID_DOWN_BAZY "/2.txt"));
    const std::optional<text_format::FontStyle> style = text_format::StyleOfWord(format.styleWord);
    const std::optional<double> size = text_format::ParseFontSize(format.size);
    if (format.fontName.isEmpty() || !style || !size)
        return false;
    preview::PrintVied& page = preview::printVied();
    for (int k = 1; k <= common::kFieldCount; ++k) {
        page.setCaption(k, QString());
        page.setFieldFontName(k, format.fontName);
        page.setFieldBold(k, style->bold);
        page.setFieldItalic(k, style->italic);
        page.setFieldFontSize(k, *size);
    }
    page.setFieldVisible(4, false);  // Russian: the Kazakh school name line is hidden
    for (const ExpectedField& f : fields) {
        page.setFieldTop(f.number, f.top);
        page.setFieldLeft(f.number, f.left);
        page.setCaption(f.number, f.caption);
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(pageSize, QPageSize::Point));
    printer.setFullPage(false);
    printer.setPageMargins(QMarginsF(corner.x(), corner.y(), 0, 0), QPageLayout::Point);
    return !preview::PrintPage(printer, page.fields(), QApplication::font());
}

}  // namespace

class TypicalRoadTest : public testsupport::WholeProgramTest {
    Q_OBJECT

public:
    TypicalRoadTest() : WholeProgramTest(std::chrono::seconds(BRIVNA_ROW_SECONDS)) {}

private slots:
    void gradeTableToPrintedPageAndStoredLayout();
    void windowsOfTheReadme();
    void windowManagerAllowsWhatTheDesignSays();
};

void TypicalRoadTest::gradeTableToPrintedPageAndStoredLayout() {
    const QString pdfFolder = qEnvironmentVariable("BRIVNA_PDF_OUT");
    if (pdfFolder.isEmpty())
        QSKIP("needs a PDF printer: runs under with-cups.sh");
    ProgramFolder folder;
    const QString table = QDir(folder.path()).filePath(QStringLiteral("class-11a.xml"));
    QVERIFY(WriteBytes(table, GradeTableXml()));
    RunningProgram program(*mX, folder);
    const User user(*mX, program);
    const QString main = mX->waitForWindow(QStringLiteral("Brivna"));
    QVERIFY2(!main.isEmpty(), "the main window did not appear");
    QCOMPARE(mX->windowSize(main), QSize(Px(kMainClientWidth), Px(kMainClientHeight)));  // 96 dpi

    // 1. The grade table through the open-file dialog. The main window takes no input
    // while a table loads (a slow load shows a progress box and drops what the user types
    // meanwhile), so the pick waits for the program to wait for input again.
    QVERIFY(user.click(main, ButtonCentre(app::kMainButtons[app::kOpenDataButton])));
    const QString dialog = user.waitForNewWindow(program.pid(), {main});
    QVERIFY2(!dialog.isEmpty(), "no open-file dialog");
    const QString dialogTitle = mX->run(QStringLiteral("xdotool"), {"getwindowname", dialog}).trimmed();
    QCOMPARE(dialogTitle, QStringLiteral("Открыть"));  // Qt's own texts in Russian too
    QVERIFY2(user.enterText(dialog, table), "the file name field did not take the typed path");
    QVERIFY2(user.confirm(dialog, dialogTitle), "the open-file dialog stayed open");
    QVERIFY(program.waitUntilIdle());

    // 2. The pupil, picked with the keys in the list: from no item, Down goes to the first.
    QVERIFY(user.activate(main));
    QVERIFY(
        user.click(main, testsupport::TwipsCentre(kCombo1.left(), kCombo1.top(), kCombo1.width(), kCombo1.height())));
    QVERIFY(user.keys(main, {"Down"}));
    QCOMPARE(mX->copiedText(main, kFirstListed), kFirstListed);
    QStringList downs;
    for (int i = 1; i <= kPickedListIndex; ++i)
        downs << QStringLiteral("Down");
    QVERIFY(user.keys(main, downs));
    const QString picked =
        QString::fromUtf8(kPicked.surname) + QLatin1Char(' ') + QString::fromUtf8(kPicked.givenNames);
    QCOMPARE(mX->copiedText(main, picked), picked);
    user.screenshot(main, QStringLiteral("main"));

    // 3. The stored text format on every field, and the preview.
    QVERIFY(user.click(main, ButtonCentre(app::kMainButtons[app::kFormatAndPreviewButton])));
    const QString previewWindow = mX->waitForWindow(QStringLiteral("Предварительный просмотр"));
    QVERIFY2(!previewWindow.isEmpty(), "the preview did not appear");
    QCOMPARE(mX->windowSize(previewWindow),
             QSize(Px(preview::PrintVied::kClientWidth), Px(preview::PrintVied::kClientHeight)));

    // 4. The surname field, selected and moved: two track clicks and three arrow clicks
    // to the right, four arrow clicks up (so that its box stays clear of its neighbours').
    const common::FieldSpec& moved = common::Field(2);
    const QList<QByteArray> laidDown = LaidDownLayoutLines();
    QCOMPARE(laidDown.size(), 94);
    const int storedTop = laidDown[LayoutLine(moved.ySlot) - 1].toInt();
    const int storedLeft = laidDown[LayoutLine(moved.xSlot) - 1].toInt();
    // The click selects the field, whose caption then turns red.
    const QRect movedBox(Px(storedLeft), Px(storedTop), Px(moved.width), Px(moved.height));
    QVERIFY(testsupport::SelectPreviewField(*mX, previewWindow, movedBox));
    const int sliderY = Px(kHScroll1.top() + kHScroll1.height() / 2);
    const int sliderX = Px(kVScroll1.left() + kVScroll1.width() / 2);
    const QPoint trackRightOfThumb(Px(kHScroll1.width()) - 180, sliderY);
    for (int i = 0; i < 2; ++i)
        QVERIFY(user.click(previewWindow, trackRightOfThumb));
    for (int i = 0; i < 3; ++i)
        QVERIFY(user.click(previewWindow, QPoint(Px(kHScroll1.right()) - 6, sliderY)));  // the right arrow
    for (int i = 0; i < 4; ++i)
        QVERIFY(user.click(previewWindow, QPoint(sliderX, Px(kVScroll1.top()) + 6)));  // the up arrow
    const int newLeft = storedLeft + 2 * kLargeChange + 3 * kSmallChange;
    const int newTop = storedTop - 4 * kSmallChange;
    user.screenshot(previewWindow, QStringLiteral("preview"));

    // 5. Print, and the message that says so. On the queue's A4 with its 6.35 mm margins
    // (559 pt, 11180 twips wide) the grade words of the right-hand column, which end at
    // 11465 twips, do not reach the paper whole: the program asks first, before the server
    // has a job, and the user prints as it is (Tab from "not printing", the default, to
    // "print as it is", then Return). On an A4 printable to its edges nothing is asked.
    const bool asks = qEnvironmentVariable("BRIVNA_CUPS_AREA") == QStringLiteral("margins");
    QVERIFY(user.click(previewWindow, ButtonCentre(preview::kPreviewButtons[preview::kPrintButton])));
    QString message = program.waitForWindow(QStringLiteral("Печать данных"), RunningProgram::Dialog);
    QVERIFY2(!message.isEmpty(), "no message after printing");
    if (asks) {
        QCOMPARE(ServerJobs(), QStringList());
        QVERIFY(user.keys(message, {QStringLiteral("Tab"), QStringLiteral("Return")}));
        QVERIFY2(program.waitUntilClosed(message), "the question stayed open");
        message = program.waitForWindow(QStringLiteral("Печать данных"), RunningProgram::Dialog);
        QVERIFY2(!message.isEmpty(), "no message after printing as it is");
    }
    // The message says the page was sent: the server has the job, and keeps its page as
    // the spool's document file of job 1.
    QCOMPARE(ServerJobs().size(), 1);
    QVERIFY(QFile::exists(QDir(qEnvironmentVariable("BRIVNA_CUPS_SPOOL")).filePath(QStringLiteral("d00001-001"))));
    QVERIFY(program.answerBox(message));
    QVERIFY2(mX->waitForNoWindow(QStringLiteral("Печать данных")), "the message stayed open");

    // 6. Closing the main window ends the program and writes the layout.
    QVERIFY(mX->closeWindow(QStringLiteral("Brivna")));
    QCOMPARE(program.waitForEnd(), 0);

    QList<QByteArray> expectedLayout = laidDown;
    expectedLayout[LayoutLine(moved.ySlot) - 1] = QByteArray::number(newTop);
    expectedLayout[LayoutLine(moved.xSlot) - 1] = QByteArray::number(newLeft);
    QCOMPARE(ReadBytes(folder.bazy(QStringLiteral("1.txt"))), expectedLayout.join("\r\n") + "\r\n");

    // The page that reached the queue's PDF, against the page the pupil's captions make at
    // the stored places painted by Qt's own PDF writer, whose words sit exactly where
    // they were drawn.
    const QString pdf = WaitForPdf(pdfFolder, testsupport::kScreenTimeoutMs);
    QVERIFY2(!pdf.isEmpty(), "the queue wrote no PDF");
    const PdfPage printed = ReadPdfWords(pdf);
    const std::optional<QPointF> corner = PrintableCorner(printed.size);
    QVERIFY2(corner, "the queue's page description gives no printable area");
    QList<ExpectedField> expected;
    for (const auto& [k, caption] : ExpectedCaptions(kPicked)) {
        const common::FieldSpec& spec = common::Field(k);
        const bool isMoved = k == moved.number;
        expected.append({k, caption, isMoved ? newTop : laidDown[LayoutLine(spec.ySlot) - 1].toInt(),
                         isMoved ? newLeft : laidDown[LayoutLine(spec.xSlot) - 1].toInt()});
    }
    QTemporaryDir work;
    const QString referencePdf = work.filePath(QStringLiteral("reference.pdf"));
    QVERIFY(PaintReference(expected, printed.size, *corner, referencePdf));
    const PdfPage reference = ReadPdfWords(referencePdf);

    // The reference holds every caption whole, at its stored place.
    for (const ExpectedField& f : expected) {
        const QRectF box = f.boxPt(*corner);
        const QString where = f.describe(*corner);
        const QList<PdfWord> words = WordsInBox(reference, box);
        QStringList texts;
        for (const PdfWord& w : words)
            texts << w.text;
        QCOMPARE(texts.join(QLatin1Char(' ')), f.caption);
        const common::FieldSpec& spec = common::Field(f.number);
        const double textLeft = words.first().box.left();
        const double textRight = words.last().box.right();
        const double acrossMm = (spec.align & Qt::AlignRight) ? PtToMm(textRight - box.right())
                                : (spec.align & Qt::AlignHCenter)
                                    ? PtToMm((textLeft + textRight) / 2 - box.center().x())
                                    : PtToMm(textLeft - box.left());
        QVERIFY2(qAbs(acrossMm) < kToleranceMm, qPrintable(QStringLiteral("%1 mm across: ").arg(acrossMm) + where));
        QVERIFY2(PtToMm(qAbs(words.first().box.top() - box.top())) < kToleranceMm, qPrintable(where));
    }

    // The printed page: its readable words where the reference has them (the queue's
    // filters keep x exactly), and the ink of every field where the reference's is.
    // Glyphs that the filters turned into drawings read as control codes and split their
    // words, so only words that read as a whole word of the page are compared.
    QStringList referenceTexts;
    for (const PdfWord& r : reference.words)
        referenceTexts << r.text;
    QStringList printedTexts;
    for (const PdfWord& w : printed.words) {
        if (!IsReadable(w.text) || !referenceTexts.contains(w.text))
            continue;
        printedTexts << w.text;
        bool matched = false;
        for (const PdfWord& r : reference.words)
            matched = matched || (r.text == w.text && PtToMm(qAbs(r.box.left() - w.box.left())) < kToleranceMm &&
                                  qAbs(r.box.center().y() - w.box.center().y()) < 3);
        QVERIFY2(matched, qPrintable(QStringLiteral("printed \"%1\" at %2,%3 where the page has no such word")
                                         .arg(w.text)
                                         .arg(w.box.left())
                                         .arg(w.box.top())));
    }
    QVERIFY2(printedTexts.contains(QString::fromUtf8(kPicked.surname)), qPrintable(printedTexts.join(", ")));
    constexpr int kDpi = 200;
    const QImage printedInk = RasterizePdf(pdf, kDpi);
    const QImage referenceInk = RasterizePdf(referencePdf, kDpi);
    QVERIFY(!printedInk.isNull() && !referenceInk.isNull());
    QCOMPARE(printedInk.size(), referenceInk.size());
    const double pxPerPt = kDpi / 72.0;
    const double pxToMm = 25.4 / kDpi;
    for (const ExpectedField& f : expected) {
        const QRectF box = f.boxPt(*corner);
        const QRect region =
            QRectF(box.topLeft() * pxPerPt, box.size() * pxPerPt).toAlignedRect().adjusted(-4, -4, 4, 4);
        const QRect got = InkBox(printedInk, region);
        const QRect want = InkBox(referenceInk, region);
        const QString where = f.describe(*corner) + QStringLiteral(": ink at %1,%2-%3,%4 px, expected %5,%6-%7,%8 px")
                                                        .arg(got.left())
                                                        .arg(got.top())
                                                        .arg(got.right())
                                                        .arg(got.bottom())
                                                        .arg(want.left())
                                                        .arg(want.top())
                                                        .arg(want.right())
                                                        .arg(want.bottom());
        QVERIFY2(!want.isEmpty() && !got.isEmpty(), qPrintable(where));
        for (const int off : {got.left() - want.left(), got.top() - want.top(), got.right() - want.right(),
                              got.bottom() - want.bottom()})
            QVERIFY2(qAbs(off) * pxToMm < kToleranceMm, qPrintable(where));
    }
    // Nothing printed outside the fields.
    QImage blanked = printedInk;
    {
        QPainter painter(&blanked);
        for (const ExpectedField& f : expected) {
            const QRectF box = f.boxPt(*corner);
            painter.fillRect(QRectF(box.topLeft() * pxPerPt, box.size() * pxPerPt).adjusted(-4, -4, 4, 4), Qt::white);
        }
    }
    const QRect stray = InkBox(blanked, blanked.rect());
    QVERIFY2(stray.isEmpty(),
             qPrintable(QStringLiteral("ink outside the fields at %1,%2 px").arg(stray.left()).arg(stray.top())));
}

void TypicalRoadTest::windowsOfTheReadme() {
    ProgramFolder folder;
    RunningProgram program(*mX, folder);
    const User user(*mX, program);
    const QString main = mX->waitForWindow(QStringLiteral("Brivna"));
    QVERIFY2(!main.isEmpty(), "the main window did not appear");

    struct Opened {
        int button;
        const char* title;
        const char* file;
    };
    const Opened windows[] = {
        {app::kSettingsButton, "Настройки текста", "settings"},
        {app::kHelpButton, "Системные требования и авторское право", "help"},
    };
    for (const Opened& w : windows) {
        const QString title = QString::fromUtf8(w.title);
        QVERIFY(user.click(main, ButtonCentre(app::kMainButtons[w.button])));
        const QString id = mX->waitForWindow(title);
        QVERIFY2(!id.isEmpty(), w.title);
        user.screenshot(id, QString::fromLatin1(w.file));
        QVERIFY(mX->closeWindow(title));
        QVERIFY2(mX->waitForNoWindow(title), w.title);
    }

    // The text format window opens from the preview's format button.
    QVERIFY(user.click(main, ButtonCentre(app::kMainButtons[app::kPreviewButton])));
    const QString previewTitle = QStringLiteral("Предварительный просмотр");
    const QString previewWindow = mX->waitForWindow(previewTitle);
    QVERIFY2(!previewWindow.isEmpty(), "the preview did not appear");
    QVERIFY(user.click(previewWindow, ButtonCentre(preview::kPreviewButtons[preview::kFormatButton])));
    const QString formatTitle = QStringLiteral("Настройка теста");
    const QString format = mX->waitForWindow(formatTitle);
    QVERIFY2(!format.isEmpty(), "the text format window did not appear");
    user.screenshot(format, QStringLiteral("text-format"));
    for (const QString& title : {formatTitle, previewTitle}) {
        QVERIFY(mX->closeWindow(title));
        QVERIFY2(mX->waitForNoWindow(title), qPrintable(title));
    }

    QVERIFY(mX->closeWindow(QStringLiteral("Brivna")));
    QCOMPARE(program.waitForEnd(), 0);
}

// What the window manager itself lets the user do with a window (its
// _NET_WM_ALLOWED_ACTIONS), without the "_NET_WM_ACTION_" prefix.
QStringList AllowedActions(const XSession& x, const QString& window) {
    const QString out = x.run(QStringLiteral("xprop"), {"-id", window, "_NET_WM_ALLOWED_ACTIONS"});
    QStringList actions;
    for (const QString& atom : out.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        actions << atom.trimmed().remove(QStringLiteral("_NET_WM_ACTION_"));
    return actions;
}

void TypicalRoadTest::windowManagerAllowsWhatTheDesignSays() {
    ProgramFolder folder;
    RunningProgram program(*mX, folder);
    const User user(*mX, program);
    const QString main = mX->waitForWindow(QStringLiteral("Brivna"));
    QVERIFY2(!main.isEmpty(), "the main window did not appear");
    // The main window: minimised, maximised and restored.
    const QStringList mainActions = AllowedActions(*mX, main);
    for (const char* action : {"MOVE", "CLOSE", "MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"})
        QVERIFY2(mainActions.contains(action), qPrintable(action + QStringLiteral(" not in ") + mainActions.join(' ')));

    // Each window opened by its button, and waited for before the next click: a window
    // that came up over the main window would take a click meant for it.
    const QString previewTitle = QStringLiteral("Предварительный просмотр");
    const QList<QPair<int, QString>> fromMain{
        {app::kSettingsButton, QStringLiteral("Настройки текста")},
        {app::kHelpButton, QStringLiteral("Системные требования и авторское право")},
        {app::kPreviewButton, previewTitle}};
    for (const auto& [button, title] : fromMain) {
        QVERIFY(user.click(main, ButtonCentre(app::kMainButtons[button])));
        QVERIFY2(!mX->waitForWindow(title).isEmpty(), qPrintable(title));
    }
    const QString previewWindow = mX->waitForWindow(previewTitle);
    QVERIFY2(!previewWindow.isEmpty(), "the preview did not appear");
    QVERIFY(user.click(previewWindow, ButtonCentre(preview::kPreviewButtons[preview::kFormatButton])));
    // The windows of a fixed single border without minimise and maximise boxes: moved and
    // closed, never resized or maximised. (openbox still offers to minimise them: see the
    // README.)
    for (const QString& title : {previewTitle, QStringLiteral("Системные требования и авторское право"),
                                 QStringLiteral("Настройки текста"), QStringLiteral("Настройка теста")}) {
        const QString window = mX->waitForWindow(title);
        QVERIFY2(!window.isEmpty(), qPrintable(title));
        const QStringList actions = AllowedActions(*mX, window);
        const QString where = title + QStringLiteral(": ") + actions.join(' ');
        for (const char* action : {"MOVE", "CLOSE"})
            QVERIFY2(actions.contains(action), qPrintable(where));
        for (const char* action : {"RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"})
            QVERIFY2(!actions.contains(action), qPrintable(where));
    }

    QVERIFY(mX->closeWindow(QStringLiteral("Brivna")));
    QCOMPARE(program.waitForEnd(), 0);
}

QTEST_MAIN(TypicalRoadTest)
#include "tst_typical_road.moc"
