#include "tests/support/PdfProbe.h"

#include "preview/Korrect.h"
#include "preview/PagePainter.h"
#include "preview/Printing.h"
#include "preview/PrintVied.h"

#include "common/FieldTable.h"
#include "common/Twips.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QMap>
#include <QMarginsF>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cups/cups.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace preview;
using common::TextColour;

namespace {

// The two slots of field k, written out here apart from the program's table.
int YSlot(int k) {
    switch (k) {
        case 36:
            return 76;
        case 37:
            return 73;
        case 38:
            return 78;
        default:
            return 2 * k - 1;
    }
}

int XSlot(int k) {
    switch (k) {
        case 36:
            return 77;
        case 37:
            return 74;
        case 38:
            return 79;
        default:
            return 2 * k;
    }
}

void FillStoreFromDesign() {
    for (const common::FieldSpec& f : common::kFields) {
        korrect().setText(f.ySlot, QString::number(f.top));
        korrect().setText(f.xSlot, QString::number(f.left));
    }
    korrect().setText(71, "2640");
    korrect().setText(72, "600");
    korrect().setText(75, "Text75");
}

QStringList StoreTexts() {
    QStringList texts;
    for (int n = 1; n <= Korrect::kSlots; ++n)
        texts << korrect().text(n);
    return texts;
}

void DestroyPreview() {
    if (PrintViedExists())
        printVied().close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double Dpi() { return QGuiApplication::primaryScreen()->logicalDotsPerInch(); }

template <typename T>
T* Child(const char* name) {
    T* child = printVied().findChild<T*>(QLatin1String(name));
    if (!child)
        qFatal("no control %s", name);
    return child;
}

QScrollBar* HScroll() { return Child<QScrollBar>("HScroll1"); }
QScrollBar* VScroll() { return Child<QScrollBar>("VScroll1"); }
QLineEdit* Selected() { return Child<QLineEdit>("Text1"); }
QLineEdit* ReadoutY() { return Child<QLineEdit>("Text2"); }
QLineEdit* ReadoutX() { return Child<QLineEdit>("Text3"); }

// A user's click in the middle of field k, as the window sees it.
void ClickField(int k) {
    auto* label = Child<QWidget>(QString("Label%1").arg(k).toLatin1().constData());
    if (!QTest::qWaitForWindowExposed(&printVied()))
        qFatal("the preview window is not on the screen");
    QTest::mouseClick(printVied().windowHandle(), Qt::LeftButton, {}, label->geometry().center());
}

// Clicks a part of a scroll bar (an arrow or the track beside the thumb) with the mouse.
void ClickScrollBar(QScrollBar* bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    const QRect r = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
    QTest::mouseClick(bar, Qt::LeftButton, {}, r.center());
}

QRgb PixelAt(QWidget& w, int twipsX, int twipsY) {
    const QImage image = w.grab().toImage();
    return image.pixel(common::TwipsToPixels(twipsX, Dpi()), common::TwipsToPixels(twipsY, Dpi()));
}

// Answers the print's modal message boxes as they come: the question whether to print a
// page that does not reach the paper whole as `fit` says, and the message after the print
// with its OK button. Records both; whileAsked runs while the question is up, whileOpen
// while the message is.
class MessageAnswerer {
public:
    enum class Fit { PrintAnyway, NotPrinting, Return, Escape };
    explicit MessageAnswerer(Fit fit = Fit::NotPrinting, std::function<void()> whileOpen = {},
                             std::function<void()> whileAsked = {})
        : mFit(fit), mWhileOpen(std::move(whileOpen)), mWhileAsked(std::move(whileAsked)) {
        QObject::connect(&mTimer, &QTimer::timeout, [this] { poll(); });
        mTimer.start(10);
    }
    // The message after the print.
    int seen = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool appModal = false;
    // The question before it.
    int asked = 0;
    QString question;
    QString questionTitle;
    QMessageBox::Icon questionIcon = QMessageBox::NoIcon;
    QStringList questionButtons;
    QString questionDefault;
    QString questionEscape;
    bool questionAppModal = false;

private:
    static QString TextOf(QAbstractButton* button) { return button ? button->text() : QString(); }
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == mAnswered)
            return;
        mAnswered = box;
        if (box->objectName() == "PrintFitQuestion") {
            answerQuestion(*box);
            return;
        }
        ++seen;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->standardButtons();
        appModal = box->windowModality() == Qt::ApplicationModal;
        if (mWhileOpen)
            mWhileOpen();
        mTimer.stop();
        box->button(QMessageBox::Ok)->click();
    }
    void answerQuestion(QMessageBox& box) {
        ++asked;
        question = box.text();
        questionTitle = box.windowTitle();
        questionIcon = box.icon();
        questionButtons.clear();
        QAbstractButton* printAnyway = nullptr;
        QAbstractButton* notPrinting = nullptr;
        for (QAbstractButton* button : box.buttons()) {
            questionButtons << button->text();
            (button->text() == "Напечатать как есть" ? printAnyway : notPrinting) = button;
        }
        questionDefault = TextOf(box.defaultButton());
        questionEscape = TextOf(box.escapeButton());
        questionAppModal = box.windowModality() == Qt::ApplicationModal;
        if (mWhileAsked)
            mWhileAsked();
        // Keys go where the user's keys go: to the button that holds the focus.
        QWidget* focus = box.focusWidget() ? box.focusWidget() : &box;
        switch (mFit) {
            case Fit::PrintAnyway:
                printAnyway->click();
                break;
            case Fit::NotPrinting:
                notPrinting->click();
                break;
            case Fit::Return:
                QTest::keyClick(focus, Qt::Key_Return);
                break;
            case Fit::Escape:
                QTest::keyClick(focus, Qt::Key_Escape);
                break;
        }
    }
    QTimer mTimer;
    const Fit mFit;
    std::function<void()> mWhileOpen;
    std::function<void()> mWhileAsked;
    QPointer<QMessageBox> mAnswered;
};

using Fit = MessageAnswerer::Fit;

// Paper in points: the sheet and the same margin on all four sides.
Paper PaperOf(QSizeF sheet, double margin) { return Paper{sheet, QMarginsF(margin, margin, margin, margin)}; }

const QSizeF kA4(595.28, 841.89);

// A printer that writes a PDF file: A4 with its origin 0.5 in from the paper's corner
// unless told otherwise, as a printer's printable area would put it.
constexpr double kMarginPt = 36.0;

class PdfFile : public PrintDestination {
public:
    explicit PdfFile(QString path, Paper paper = PaperOf(kA4, kMarginPt))
        : mPath(std::move(path)), mPaper(std::move(paper)) {}
    std::variant<Paper, QString> paper() override { return mPaper; }
    std::optional<QString> send(const QByteArray& pdf) override {
        QFile file(mPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
            return QString("«%1» не записан: %2").arg(mPath, file.errorString());
        return std::nullopt;
    }
    std::chrono::milliseconds paperLimit() const override { return std::chrono::seconds(5); }
    std::chrono::milliseconds handOverLimit() const override { return std::chrono::seconds(5); }

private:
    QString mPath;
    Paper mPaper;
};

// The print button's page goes to a PDF file in a folder of the test's own.
class PdfPrinting {
public:
    explicit PdfPrinting(const Paper& paper = PaperOf(kA4, kMarginPt)) : mPdf(mDir.filePath("page.pdf")) {
        SetDestinationSource([pdf = mPdf, paper] { return std::make_shared<PdfFile>(pdf, paper); });
    }
    bool ready() const { return mDir.isValid(); }
    const QString& pdf() const { return mPdf; }

private:
    QTemporaryDir mDir;
    const QString mPdf;
};

// Twips to points.
double Pt(double twips) { return twips / common::kTwipsPerPoint; }

constexpr double kToleranceMm = 0.2;

void SetCaptions() {
    for (int k = 1; k <= common::kFieldCount; ++k)
        printVied().setCaption(k, QString("F%1").arg(k));
}

// CUPS_SERVER set for the life of the object, then put back.
class PrintServerSetting {
public:
    explicit PrintServerSetting(const QByteArray& server) : mBefore(qgetenv("CUPS_SERVER")) {
        qputenv("CUPS_SERVER", server);
    }
    ~PrintServerSetting() {
        if (mBefore.isNull())
            qunsetenv("CUPS_SERVER");
        else
            qputenv("CUPS_SERVER", mBefore);
    }

private:
    const QByteArray mBefore;
};

// A caption on the page: field k at its design place, or moved to a place (left, top in
// twips).
struct Placed {
    int k = 0;
    QString caption;
    std::optional<QPoint> at;
};

// Only the placed fields carry captions, every field in Liberation Serif 12 pt.
void SetPage(const QList<Placed>& placed) {
    PrintVied& w = printVied();
    for (int k = 1; k <= common::kFieldCount; ++k) {
        w.setCaption(k, QString());
        w.setFieldFontName(k, "Liberation Serif");
        w.setFieldFontSize(k, 12);
    }
    for (const Placed& p : placed) {
        w.setCaption(p.k, p.caption);
        if (p.at) {
            w.setFieldLeft(p.k, p.at->x());
            w.setFieldTop(p.k, p.at->y());
        }
    }
}

// A pupil's page in Russian as the school fills it: certificate number, names, a grade
// word in every grade field (5, 3, 4 in turn down the right-hand column from field 20),
// the school's name on field 37 and its second line, no signatories.
QList<Placed> PupilsPage() {
    const QString words[] = {"3 (удовлетв)", "4 (хорошо)", "5 (отлично)"};
    QList<Placed> page{
        {1, "ЖОБ 0012346"}, {2, "Борисов"}, {3, "Иван Петрович"}, {5, "города Павлодара"}, {37, "Средняя школа №12"}};
    for (int k = 6; k <= common::kFieldCount; ++k)
        if (k <= 32 || k == 36 || k == 38)
            page.append({k, words[k % 3]});
    return page;
}

// The question's lines: what the printer prints on its sheet, the captions past each
// edge with the most any of them passes it by, and what the user may do.
const QString kRightEdge = "Выходят за правый край";
const QString kBottomEdge = "Выходят за нижний край";
const QString kQuestionEnd =
    "То, что за краем, принтер не напечатает. Напечатать страницу как есть? Чтобы всё поместилось, сдвиньте эти "
    "поля ползунками.";

// The question names `captions` past the edge (none: no line for it), by between lo and
// hi millimetres.
void CheckEdgeLine(const QStringList& lines, const QString& edge, const QString& captions, double lo, double hi) {
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(edge))
            found << line;
    if (captions.isEmpty()) {
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        return;
    }
    QCOMPARE(found.size(), 1);
    const QRegularExpressionMatch m =
        QRegularExpression("^" + edge + " \\(до (\\d+),(\\d) мм\\): (.*)\\.$").match(found[0]);
    QVERIFY2(m.hasMatch(), qPrintable(found[0]));
    QCOMPARE(m.captured(3), captions);
    const double mm = m.captured(1).toDouble() + m.captured(2).toDouble() / 10;
    QVERIFY2(mm >= lo && mm <= hi, qPrintable(found[0]));
}

}  // namespace

Q_DECLARE_METATYPE(QList<Placed>)

class TestPreview : public QObject {
    Q_OBJECT
private slots:
    void init() {
        DestroyPreview();
        SetDestinationSource({});
        SetOpenFormatWindow({});
        FillStoreFromDesign();
    }
    void cleanup() {
        DestroyPreview();
        SetDestinationSource({});
    }

    void parseTwips_data();
    void parseTwips();
    void placementFollowsTheStore();
    void slotWithoutNumberKeepsDesignValue();
    void windowDesign();
    void recreatedWindowStartsFromDesignAndStore();

    void selectionSetsBothSlidersFromItsSlots_data();
    void selectionSetsBothSlidersFromItsSlots();
    void clickingTheSelectedFieldAgainChangesNothing();
    void equalSliderValueRaisesNothing();
    void selectionOfAStrangeSlot_data();
    void selectionOfAStrangeSlot();
    void fieldAtItsDesignPlaceMovesFromThere_data();
    void fieldAtItsDesignPlaceMovesFromThere();
    void hiddenFieldCannotBeClicked();

    void slidersMoveNothingWithoutASelection();
    void slidersStepAndStopAtTheEnds();
    void dragMovesTheFieldAlong();
    void slidersWriteTheSelectedFieldsOwnSlots_data();
    void slidersWriteTheSelectedFieldsOwnSlots();
    void selectionTextMustMatchExactly_data();
    void selectionTextMustMatchExactly();

    void buttonPicturesFollowThePointer();
    void formatButtonRunsTheApplicationsAction();

    void captionWrapsAndIsCutAtTheBoxBottom();
    void printedPageThroughTheButton();
    void printsInInkOnADarkDesktop();
    void farOffStoredPositionPrintsAtTheSliderEnd();
    void failedPrintSaysSoAndKeepsWorking();
    void noDefaultPrinter();
    void noPrintSystem();
    void printSystemThatNeverAnswers();
    void printThatTakesTooLongIsGivenUp_data();
    void printThatTakesTooLongIsGivenUp();
    void refusedJobIsNotSent();
    void everyFieldFromThePrintableCorner();
    void printsThroughCups();

    void questionNamesWhatFallsPastTheEdges_data();
    void questionNamesWhatFallsPastTheEdges();
    void questionIsAnsweredBeforeAnythingIsSent_data();
    void questionIsAnsweredBeforeAnythingIsSent();
    void nothingReachesTheQueueBeforeTheAnswer();
    void usersOptionsReachTheJob();
    void cutHandOverIsCancelled();
};

void TestPreview::parseTwips_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("twips");
    QTest::newRow("zero") << "0" << true << 0.0;
    QTest::newRow("plain") << "10800" << true << 10800.0;
    QTest::newRow("blank around") << " 480 " << true << 480.0;
    QTest::newRow("line break after") << "1800\r\n" << true << 1800.0;
    QTest::newRow("negative") << "-15" << true << -15.0;
    QTest::newRow("fraction") << "12.5" << true << 12.5;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank") << "  " << false << 0.0;
    QTest::newRow("design text") << "Text1" << false << 0.0;
    QTest::newRow("comma") << "1,5" << false << 0.0;
    QTest::newRow("trailing letters") << "480px" << false << 0.0;
    QTest::newRow("exponent") << "1e3" << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
}

void TestPreview::parseTwips() {
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, twips);
    const std::optional<double> parsed = common::ParseTwips(text);
    QCOMPARE(parsed.has_value(), isNumber);
    if (isNumber)
        QCOMPARE(*parsed, twips);
}

void TestPreview::placementFollowsTheStore() {
    // A distinct position for each field, within the sliders' ranges.
    for (int k = 1; k <= common::kFieldCount; ++k) {
        korrect().setText(YSlot(k), QString::number(k * 7));
        korrect().setText(XSlot(k), QString::number(k * 280));
    }
    korrect().setText(71, "999");
    korrect().setText(72, "999");
    korrect().setText(75, "1\r\n2");
    PrintVied& w = printVied();
    QVERIFY(w.isHidden());
    for (int k = 1; k <= common::kFieldCount; ++k) {
        QCOMPARE(w.fieldTop(k), k * 7.0);
        QCOMPARE(w.fieldLeft(k), k * 280.0);
    }
    // The click box follows, at 15 twips to the pixel on a 96 dpi screen.
    auto* label38 = w.findChild<QWidget*>("Label38");
    QVERIFY(label38);
    QCOMPARE(label38->pos(), QPoint(common::TwipsToPixels(38 * 280, Dpi()), common::TwipsToPixels(38 * 7, Dpi())));
}

void TestPreview::slotWithoutNumberKeepsDesignValue() {
    korrect().setText(11, "abc");
    korrect().setText(12, "");
    korrect().setText(14, "-200");
    korrect().setText(13, "20000");
    PrintVied& w = printVied();
    QCOMPARE(w.fieldLeft(6), 2160.0);
    QCOMPARE(w.fieldTop(6), 2520.0);
    QCOMPARE(w.fieldLeft(7), 0.0);  // brought to the nearest end of the slider's range
    QCOMPARE(w.fieldTop(7), 8100.0);
}

void TestPreview::windowDesign() {
    PrintVied& w = printVied();
    QCOMPARE(w.objectName(), QString("PrintVied"));
    QCOMPARE(w.windowTitle(), QString("Предварительный просмотр"));
    QCOMPARE(w.size(), QSize(common::TwipsToPixels(11895, Dpi()), common::TwipsToPixels(8550, Dpi())));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!w.parentWidget());
    QVERIFY(w.testAttribute(Qt::WA_DeleteOnClose));
    ShowPreview();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(PixelAt(w, 6000, 7000), QColor(200, 227, 251).rgb());
    QVERIFY(Selected()->isHidden());
    QVERIFY(Child<QFrame>("Frame1")->isHidden());
    for (QLineEdit* readout : {ReadoutY(), ReadoutX()}) {
        QVERIFY(readout->isVisible());
        QVERIFY(!readout->isEnabled());
        QCOMPARE(readout->text(), QString("0"));
    }
    // Only the two sliders take the focus, the vertical one first.
    QCOMPARE(VScroll()->nextInFocusChain(), static_cast<QWidget*>(HScroll()));
    for (QWidget* child : w.findChildren<QWidget*>())
        if (child != VScroll() && child != HScroll() && child->isEnabled() && child->isVisible())
            QCOMPARE(child->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w.focusWidget(), static_cast<QWidget*>(VScroll()));
}

void TestPreview::recreatedWindowStartsFromDesignAndStore() {
    ShowPreview();
    PrintVied& first = printVied();
    SetCaptions();
    for (int k = 1; k <= common::kFieldCount; ++k) {
        first.setFieldFontName(k, "Liberation Serif");
        first.setFieldFontSize(k, 14);
        first.setFieldBold(k, true);
        first.setFieldItalic(k, true);
    }
    first.setFieldVisible(4, false);
    ClickField(6);
    HScroll()->setValue(700);
    VScroll()->setValue(900);
    QPointer<PrintVied> old(&first);
    first.close();
    QVERIFY(!PrintViedExists());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(old.isNull());

    PrintVied& w = printVied();
    QVERIFY(w.isHidden());
    for (int k = 1; k <= common::kFieldCount; ++k) {
        const common::PreviewField& f = w.field(k);
        QVERIFY(f.caption.isEmpty());
        QVERIFY(!f.fontName && !f.pointSize && !f.bold && !f.italic);
        QCOMPARE(f.colour, TextColour::WindowText);
        QVERIFY(f.visible);
    }
    QCOMPARE(w.fieldLeft(6), 700.0);
    QCOMPARE(w.fieldTop(6), 900.0);
    QVERIFY(Selected()->text().isEmpty());
    QCOMPARE(HScroll()->value(), 0);
    QCOMPARE(VScroll()->value(), 0);
    QCOMPARE(ReadoutX()->text(), QString("0"));
    QCOMPARE(ReadoutY()->text(), QString("0"));
    // With no font set a field is drawn in the toolkit's default font.
    QCOMPARE(FieldFont(w.field(1), QApplication::font()).family(), QApplication::font().family());
}

void TestPreview::selectionSetsBothSlidersFromItsSlots_data() {
    QTest::addColumn<int>("k");
    for (int k = 1; k <= common::kFieldCount; ++k)
        QTest::addRow("field %d", k) << k;
}

void TestPreview::selectionSetsBothSlidersFromItsSlots() {
    QFETCH(int, k);
    // Rows 200 twips apart, so the middle of each box is its own to click.
    for (int j = 1; j <= common::kFieldCount; ++j) {
        korrect().setText(YSlot(j), QString::number(200 * j));
        korrect().setText(XSlot(j), QString::number(100 * j));
    }
    ShowPreview();
    PrintVied& w = printVied();
    const int before = k == 1 ? 2 : 1;
    ClickField(before);
    QCOMPARE(Selected()->text(), QString::number(before));

    ClickField(k);
    QCOMPARE(Selected()->text(), QString::number(k));
    QCOMPARE(VScroll()->value(), 200 * k);
    QCOMPARE(HScroll()->value(), 100 * k);
    QCOMPARE(ReadoutY()->text(), QString::number(200 * k));
    QCOMPARE(ReadoutX()->text(), QString::number(100 * k));
    // The field selected before stays where it was, in its slots and on the page.
    QCOMPARE(korrect().text(YSlot(before)), QString::number(200 * before));
    QCOMPARE(korrect().text(XSlot(before)), QString::number(100 * before));
    QCOMPARE(w.fieldTop(before), 200.0 * before);
    QCOMPARE(w.fieldLeft(k), 100.0 * k);
    for (int j = 1; j <= common::kFieldCount; ++j)
        QCOMPARE(w.field(j).colour, j == k ? TextColour::Selection : TextColour::ButtonText);
}

void TestPreview::clickingTheSelectedFieldAgainChangesNothing() {
    ShowPreview();
    ClickField(9);
    const QStringList store = StoreTexts();
    QSignalSpy hMoves(HScroll(), &QScrollBar::valueChanged);
    QSignalSpy vMoves(VScroll(), &QScrollBar::valueChanged);
    ClickField(9);
    QCOMPARE(hMoves.count(), 0);
    QCOMPARE(vMoves.count(), 0);
    QCOMPARE(StoreTexts(), store);
    QCOMPARE(ReadoutY()->text(), QString("3600"));
    QCOMPARE(ReadoutX()->text(), QString("2160"));
    QCOMPARE(printVied().field(9).colour, TextColour::Selection);
}

void TestPreview::equalSliderValueRaisesNothing() {
    ShowPreview();
    VScroll()->setValue(500);  // nothing selected: the read-out keeps "0"
    korrect().setText(YSlot(6), "500");
    QSignalSpy vMoves(VScroll(), &QScrollBar::valueChanged);
    ClickField(6);
    QCOMPARE(vMoves.count(), 0);
    QCOMPARE(ReadoutY()->text(), QString("0"));
    QCOMPARE(ReadoutX()->text(), QString("2160"));  // the X side still runs
    QCOMPARE(HScroll()->value(), 2160);
}

void TestPreview::selectionOfAStrangeSlot_data() {
    QTest::addColumn<QString>("slotText");
    QTest::addColumn<int>("slider");
    QTest::addColumn<QString>("slotAfter");
    // Field 1 was selected before, so the slider stands at 300; field 6 stands at its
    // design top, 2520, where a slot without a number leaves it.
    QTest::newRow("above the range") << "20000" << 8100 << "8100";
    QTest::newRow("negative") << "-40" << 0 << "0";
    QTest::newRow("fraction") << "612.6" << 613 << "613";
    QTest::newRow("empty") << "" << 2520 << "2520";
    QTest::newRow("not a number") << "abc" << 2520 << "2520";
}

void TestPreview::selectionOfAStrangeSlot() {
    QFETCH(QString, slotText);
    QFETCH(int, slider);
    QFETCH(QString, slotAfter);
    korrect().setText(YSlot(1), "300");
    ShowPreview();
    korrect().setText(YSlot(6), slotText);  // after the placement, so the field stays clickable
    ClickField(1);
    ClickField(6);
    QCOMPARE(Selected()->text(), QString("6"));
    QCOMPARE(VScroll()->value(), slider);
    QCOMPARE(korrect().text(YSlot(6)), slotAfter);
    QCOMPARE(korrect().text(YSlot(1)), QString("300"));
    QCOMPARE(HScroll()->value(), 2160);
}

// A field whose stored slot holds no number stands at its design place (field 6: 2160,
// 2520): selecting it after another field puts the sliders and read-outs there, and an
// arrow moves it from there by one step, not onto the other field's place.
void TestPreview::fieldAtItsDesignPlaceMovesFromThere_data() {
    QTest::addColumn<QString>("ySlot");
    QTest::addColumn<QString>("xSlot");
    QTest::addColumn<int>("arrowSlider");  // 0 VScroll1 (down), 1 HScroll1 (right)
    QTest::addColumn<QString>("ySlotAfter");
    QTest::addColumn<QString>("xSlotAfter");
    QTest::addColumn<double>("topAfter");
    QTest::addColumn<double>("leftAfter");
    QTest::newRow("top not a number") << "abc"
                                      << "2160" << 0 << "2540"
                                      << "2160" << 2540.0 << 2160.0;
    QTest::newRow("left empty") << "2520"
                                << "" << 1 << "2520"
                                << "2180" << 2520.0 << 2180.0;
    QTest::newRow("both the design text") << "Text1"
                                          << "Text1" << 1 << "2520"
                                          << "2180" << 2520.0 << 2180.0;
}

void TestPreview::fieldAtItsDesignPlaceMovesFromThere() {
    QFETCH(QString, ySlot);
    QFETCH(QString, xSlot);
    QFETCH(int, arrowSlider);
    QFETCH(QString, ySlotAfter);
    QFETCH(QString, xSlotAfter);
    QFETCH(double, topAfter);
    QFETCH(double, leftAfter);
    // As start-up leaves the store: field 1 elsewhere, field 6's slots as the file held them.
    korrect().setText(YSlot(1), "300");
    korrect().setText(XSlot(1), "700");
    korrect().setText(YSlot(6), ySlot);
    korrect().setText(XSlot(6), xSlot);
    ShowPreview();
    PrintVied& w = printVied();
    QCOMPARE(w.fieldTop(6), 2520.0);
    QCOMPARE(w.fieldLeft(6), 2160.0);
    ClickField(1);
    QCOMPARE(VScroll()->value(), 300);
    QCOMPARE(HScroll()->value(), 700);

    ClickField(6);
    QCOMPARE(VScroll()->value(), 2520);
    QCOMPARE(HScroll()->value(), 2160);
    QCOMPARE(ReadoutY()->text(), QString("2520"));
    QCOMPARE(ReadoutX()->text(), QString("2160"));
    QCOMPARE(w.fieldTop(6), 2520.0);
    QCOMPARE(w.fieldLeft(6), 2160.0);

    ClickScrollBar(arrowSlider == 0 ? VScroll() : HScroll(), QStyle::SC_ScrollBarAddLine);
    QCOMPARE(w.fieldTop(6), topAfter);
    QCOMPARE(w.fieldLeft(6), leftAfter);
    QCOMPARE(korrect().text(YSlot(6)), ySlotAfter);
    QCOMPARE(korrect().text(XSlot(6)), xSlotAfter);
    QCOMPARE(korrect().text(YSlot(1)), QString("300"));
    QCOMPARE(korrect().text(XSlot(1)), QString("700"));
    QCOMPARE(w.fieldTop(1), 300.0);
    QCOMPARE(w.fieldLeft(1), 700.0);
}

void TestPreview::hiddenFieldCannotBeClicked() {
    ShowPreview();
    printVied().setFieldVisible(4, false);
    ClickField(4);
    QVERIFY(Selected()->text().isEmpty());
    QCOMPARE(printVied().field(4).colour, TextColour::WindowText);
    printVied().setFieldVisible(4, true);
    ClickField(4);
    QCOMPARE(Selected()->text(), QString("4"));
}

void TestPreview::slidersMoveNothingWithoutASelection() {
    ShowPreview();
    const QStringList store = StoreTexts();
    ClickScrollBar(HScroll(), QStyle::SC_ScrollBarAddLine);
    ClickScrollBar(VScroll(), QStyle::SC_ScrollBarAddPage);
    HScroll()->setValue(4000);
    QCOMPARE(HScroll()->value(), 4000);
    QVERIFY(VScroll()->value() > 0);
    QCOMPARE(StoreTexts(), store);
    QCOMPARE(ReadoutX()->text(), QString("0"));
    QCOMPARE(ReadoutY()->text(), QString("0"));
    for (const common::FieldSpec& f : common::kFields) {
        QCOMPARE(printVied().fieldLeft(f.number), double(f.left));
        QCOMPARE(printVied().fieldTop(f.number), double(f.top));
    }
}

void TestPreview::slidersStepAndStopAtTheEnds() {
    ShowPreview();
    ClickField(6);  // 2160, 2520
    ClickScrollBar(HScroll(), QStyle::SC_ScrollBarAddLine);
    QCOMPARE(korrect().text(12), QString("2180"));
    QCOMPARE(printVied().fieldLeft(6), 2180.0);
    QCOMPARE(ReadoutX()->text(), QString("2180"));
    ClickScrollBar(HScroll(), QStyle::SC_ScrollBarAddPage);
    QCOMPARE(korrect().text(12), QString("2680"));
    ClickScrollBar(VScroll(), QStyle::SC_ScrollBarSubLine);
    QCOMPARE(korrect().text(11), QString("2500"));
    QCOMPARE(printVied().fieldTop(6), 2500.0);
    QCOMPARE(ReadoutY()->text(), QString("2500"));
    ClickScrollBar(VScroll(), QStyle::SC_ScrollBarSubPage);
    QCOMPARE(korrect().text(11), QString("2000"));

    HScroll()->setValue(10790);
    ClickScrollBar(HScroll(), QStyle::SC_ScrollBarAddLine);
    QCOMPARE(korrect().text(12), QString("10800"));
    ClickScrollBar(HScroll(), QStyle::SC_ScrollBarAddPage);
    QCOMPARE(korrect().text(12), QString("10800"));
    QCOMPARE(printVied().fieldLeft(6), 10800.0);  // the box's left edge, whatever its width
    VScroll()->setValue(300);
    ClickScrollBar(VScroll(), QStyle::SC_ScrollBarSubPage);
    QCOMPARE(korrect().text(11), QString("0"));
    VScroll()->setValue(8090);
    ClickScrollBar(VScroll(), QStyle::SC_ScrollBarAddPage);
    QCOMPARE(korrect().text(11), QString("8100"));
    QCOMPARE(ReadoutY()->text(), QString("8100"));
}

void TestPreview::dragMovesTheFieldAlong() {
    ShowPreview();
    ClickField(6);
    QScrollBar* bar = HScroll();
    bar->setSliderDown(true);
    for (int x : {2300, 3100, 4460}) {
        bar->setSliderPosition(x);
        QCOMPARE(printVied().fieldLeft(6), double(x));
        QCOMPARE(korrect().text(12), QString::number(x));
        QCOMPARE(ReadoutX()->text(), QString::number(x));
    }
    bar->setSliderDown(false);
    QCOMPARE(korrect().text(12), QString("4460"));
}

void TestPreview::slidersWriteTheSelectedFieldsOwnSlots_data() {
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("xSlot");
    QTest::addColumn<int>("ySlot");
    QTest::newRow("field 36") << 36 << 77 << 76;
    QTest::newRow("field 37") << 37 << 74 << 73;
    QTest::newRow("field 38") << 38 << 79 << 78;
    QTest::newRow("field 35") << 35 << 70 << 69;
}

void TestPreview::slidersWriteTheSelectedFieldsOwnSlots() {
    QFETCH(int, k);
    QFETCH(int, xSlot);
    QFETCH(int, ySlot);
    ShowPreview();
    ClickField(k);
    QStringList expected = StoreTexts();
    HScroll()->setValue(1234);
    VScroll()->setValue(4321);
    expected[xSlot - 1] = "1234";
    expected[ySlot - 1] = "4321";
    QCOMPARE(StoreTexts(), expected);  // 71, 72 and 75 among the untouched
    QCOMPARE(printVied().fieldLeft(k), 1234.0);
    QCOMPARE(printVied().fieldTop(k), 4321.0);
}

void TestPreview::selectionTextMustMatchExactly_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("leading zero") << "06";
    QTest::newRow("above 38") << "39";
    QTest::newRow("zero") << "0";
    QTest::newRow("blank after") << "6 ";
    QTest::newRow("empty") << "";
}

void TestPreview::selectionTextMustMatchExactly() {
    QFETCH(QString, text);
    ShowPreview();
    Selected()->setText(text);
    const QStringList store = StoreTexts();
    HScroll()->setValue(5000);
    VScroll()->setValue(5000);
    QCOMPARE(StoreTexts(), store);
    QCOMPARE(ReadoutX()->text(), QString("0"));
    QCOMPARE(printVied().fieldLeft(6), 2160.0);
}

void TestPreview::buttonPicturesFollowThePointer() {
    ShowPreview();
    PrintVied& w = printVied();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* print = Child<QLabel>("Image1");
    auto* format = Child<QLabel>("Image2");
    auto key = [](const char* name) { return Child<QLabel>(name)->pixmap().cacheKey(); };
    auto shows = [](QLabel* button) { return button->pixmap().cacheKey(); };
    QCOMPARE(shows(print), key("Image5"));
    QCOMPARE(shows(format), key("Image7"));
    QVERIFY(key("Image5") != key("Image6") && key("Image7") != key("Image8"));

    QTest::mouseMove(w.windowHandle(), print->geometry().center());
    QCOMPARE(shows(print), key("Image6"));
    QCOMPARE(shows(format), key("Image7"));
    QTest::mouseMove(w.windowHandle(), format->geometry().center());
    QCOMPARE(shows(print), key("Image5"));
    QCOMPARE(shows(format), key("Image8"));
    QTest::mousePress(w.windowHandle(), Qt::LeftButton, {}, format->geometry().center());
    QCOMPARE(shows(format), key("Image7"));
    QTest::mouseRelease(w.windowHandle(), Qt::LeftButton, {}, format->geometry().center());
    QTest::mouseMove(w.windowHandle(), format->geometry().center() + QPoint(1, 1));
    QCOMPARE(shows(format), key("Image8"));
    // Over a field or a slider the hover picture stays; over the background it goes.
    QTest::mouseMove(w.windowHandle(), Child<QWidget>("Label6")->geometry().center());
    QCOMPARE(shows(format), key("Image8"));
    QTest::mouseMove(w.windowHandle(), HScroll()->geometry().center());
    QCOMPARE(shows(format), key("Image8"));
    QTest::mouseMove(w.windowHandle(), ReadoutX()->geometry().center());  // disabled: background
    QCOMPARE(shows(format), key("Image7"));
    QTest::mouseMove(w.windowHandle(), print->geometry().center());
    QCOMPARE(shows(print), key("Image6"));
    QTest::mouseMove(w.windowHandle(), QPoint(common::TwipsToPixels(6000, Dpi()), common::TwipsToPixels(7500, Dpi())));
    QCOMPARE(shows(print), key("Image5"));
    QCOMPARE(shows(format), key("Image7"));
}

void TestPreview::formatButtonRunsTheApplicationsAction() {
    int runs = 0;
    SetOpenFormatWindow([&runs] { ++runs; });
    ShowPreview();
    QTest::mouseClick(Child<QLabel>("Image2"), Qt::LeftButton);
    QCOMPARE(runs, 1);
    SetOpenFormatWindow({});
    QTest::mouseClick(Child<QLabel>("Image2"), Qt::LeftButton);
    QCOMPARE(runs, 1);
}

void TestPreview::captionWrapsAndIsCutAtTheBoxBottom() {
    // 2 in x 0.35 in boxes on a 300 dpi image: 600 x 105 pixels, room for two lines at 12 pt.
    PageFields fields{};
    for (common::PreviewField& f : fields)
        f.visible = false;
    common::PreviewField& wrapped = fields[0];
    wrapped = {};
    wrapped.caption = "один два три четыре пять шесть семь восемь девять десять";
    wrapped.left = 1440;
    wrapped.top = 1440;
    wrapped.width = 2880;
    wrapped.height = 504;
    wrapped.pointSize = 12;
    wrapped.align = common::kRight;
    common::PreviewField& oneLine = fields[1];
    oneLine = wrapped;
    oneLine.caption = "один";
    oneLine.top = 2880;

    QImage page(3000, 1500, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        PaintFields(painter, fields, common::TwipsToDevice(300), QApplication::font());
    }
    const QRect box(300, 300, 600, 105);
    const QRect ink = InkBox(page, QRect(0, 0, 3000, 590));
    QVERIFY(!ink.isEmpty());
    QVERIFY2(box.contains(ink),
             qPrintable(QString("ink %1,%2 %3x%4").arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())));
    QVERIFY(ink.height() > 60);                 // more than one line
    QVERIFY(ink.bottom() >= box.bottom() - 3);  // the cut line reaches the bottom edge
    // A right-aligned caption ends at its box's right edge (less the last glyph's side
    // bearing), whatever its length.
    const QRect shortInk = InkBox(page, QRect(0, 590, 3000, 150));
    QVERIFY(!shortInk.isEmpty());
    QVERIFY2(shortInk.right() <= box.right() && box.right() - shortInk.right() <= 8,
             qPrintable(QString::number(shortInk.right())));
    QVERIFY(shortInk.left() > box.left() + 300);
}

void TestPreview::printedPageThroughTheButton() {
    const PdfPrinting printing;
    QVERIFY(printing.ready());
    ShowPreview();
    PrintVied& w = printVied();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    SetCaptions();
    w.setCaption(5, QString());
    w.setFieldVisible(4, false);
    // Field 37 to the far corner and field 6 to the origin, with the sliders.
    ClickField(37);
    HScroll()->setValue(10800);
    VScroll()->setValue(8100);
    ClickField(6);
    HScroll()->setValue(0);
    VScroll()->setValue(0);
    QCOMPARE(w.field(6).colour, TextColour::Selection);

    bool whiteWhileOpen = false;
    QStringList shownWhileOpen;
    // Field 37 reaches past the printable area (7.5 in to its left edge, of 7.27 in), and
    // so do the right-hand column's captions: the user prints all the same.
    MessageAnswerer answer(Fit::PrintAnyway, [&] {
        whiteWhileOpen = PixelAt(w, 6000, 7000) == qRgb(255, 255, 255);
        for (const char* name : {"VScroll1", "HScroll1", "Text2", "Text3", "Image1", "Image2"})
            if (Child<QWidget>(name)->isVisible())
                shownWhileOpen << name;
    });
    QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
    QCOMPARE(answer.asked, 1);
    QCOMPARE(answer.seen, 1);
    QCOMPARE(answer.text, QString("На принтер отправлена печат"));
    QCOMPARE(answer.title, QString("Печать данных"));
    QCOMPARE(answer.icon, QMessageBox::Information);
    QCOMPARE(answer.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(answer.appModal);
    QVERIFY(whiteWhileOpen);
    QCOMPARE(shownWhileOpen, QStringList{"VScroll1"});

    // The working look again, no field red, the selection kept.
    for (const char* name : {"VScroll1", "HScroll1", "Text2", "Text3", "Image1", "Image2"})
        QVERIFY2(Child<QWidget>(name)->isVisible(), name);
    QVERIFY(Selected()->isHidden());
    QVERIFY(Child<QFrame>("Frame1")->isHidden());
    QCOMPARE(PixelAt(w, 6000, 7000), QColor(200, 227, 251).rgb());
    for (int k = 1; k <= common::kFieldCount; ++k)
        QCOMPARE(w.field(k).colour, TextColour::ButtonText);
    ClickScrollBar(HScroll(), QStyle::SC_ScrollBarAddLine);
    QCOMPARE(w.fieldLeft(6), 20.0);
    QCOMPARE(korrect().text(12), QString("20"));
    ClickField(6);  // the same field again: red once more
    QCOMPARE(w.field(6).colour, TextColour::Selection);

    // The page: at 1:1 from the printable area's corner, 0.5 in in from the paper's.
    const PdfPage page = ReadPdfWords(printing.pdf());
    QVERIFY(!page.size.isEmpty());
    QCOMPARE(page.words.size(), 36);  // no trace of field 4 (hidden) or field 5 (empty)
    QVERIFY(WordsNamed(page, "F4").isEmpty());
    const QList<PdfWord> origin = WordsNamed(page, "F6");
    QCOMPARE(origin.size(), 1);
    QVERIFY(PtToMm(qAbs(origin[0].box.top() - kMarginPt)) < kToleranceMm);
    QVERIFY(PtToMm(qAbs(origin[0].box.right() - (kMarginPt + Pt(3435)))) < kToleranceMm);
    const QList<PdfWord> corner = WordsNamed(page, "F37");
    QCOMPARE(corner.size(), 1);
    QVERIFY(PtToMm(qAbs(corner[0].box.left() - (kMarginPt + 7.5 * 72))) < kToleranceMm);
    QVERIFY(PtToMm(qAbs(corner[0].box.top() - (kMarginPt + 5.625 * 72))) < kToleranceMm);
    const QList<PdfWord> grade = WordsNamed(page, "F7");
    QCOMPARE(grade.size(), 1);
    QVERIFY(PtToMm(qAbs(grade[0].box.right() - (kMarginPt + Pt(2160 + 3435)))) < kToleranceMm);
    QVERIFY(PtToMm(qAbs(grade[0].box.top() - (kMarginPt + Pt(2880)))) < kToleranceMm);

    // Ink only inside the printed fields' boxes, none of it red.
    const int dpi = 100;
    const QImage raster = RasterizePdf(printing.pdf(), dpi);
    QVERIFY(!raster.isNull());
    QVERIFY(!HasRedInk(raster));
    QImage masked = raster;
    {
        QPainter painter(&masked);
        painter.translate(kMarginPt * dpi / 72.0, kMarginPt * dpi / 72.0);
        painter.setTransform(common::TwipsToDevice(dpi), true);
        for (int k = 1; k <= common::kFieldCount; ++k) {
            const common::PreviewField& f = w.field(k);
            if (f.visible && !f.caption.isEmpty())
                painter.fillRect(QRectF(f.left - 20, f.top - 20, f.width + 40, f.height + 40), Qt::white);
        }
    }
    QVERIFY(InkBox(masked, masked.rect()).isEmpty());
}

// The grey level (0 black, 255 white) of the darkest pixel in the region.
int DarkestIn(const QImage& image, const QRect& region) {
    int darkest = 255;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// Whether any pixel of the region is pure enough red: the selection's colour.
bool RedIn(const QImage& image, const QRect& region) { return HasRedInk(image.copy(region)); }

// Under the desktop's dark colour scheme (qt6ct's "darker": white window and button
// text): the page goes to paper in black, and the preview shows it in the same ink on
// its light blue, the selected field red.
void TestPreview::printsInInkOnADarkDesktop() {
    if (qEnvironmentVariable("BRIVNA_DARK_DESKTOP").isEmpty())
        QSKIP("runs under the dark colour scheme");
    QCOMPARE(QApplication::palette().color(QPalette::WindowText), QColor(255, 255, 255));
    QCOMPARE(QApplication::palette().color(QPalette::ButtonText), QColor(255, 255, 255));
    const PdfPrinting printing;
    QVERIFY(printing.ready());
    ShowPreview();
    PrintVied& w = printVied();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    SetCaptions();
    ClickField(6);

    // Field 7 (2160, 2880, 3435 x 345 twips) and the selected field 6 above it, in pixels.
    auto pixels = [](int left, int top, int width, int height) {
        return QRect(common::TwipsToPixels(left, Dpi()), common::TwipsToPixels(top, Dpi()),
                     common::TwipsToPixels(width, Dpi()), common::TwipsToPixels(height, Dpi()));
    };
    const QImage screen = w.grab().toImage();
    QCOMPARE(screen.pixel(common::TwipsToPixels(6000, Dpi()), common::TwipsToPixels(7000, Dpi())),
             QColor(200, 227, 251).rgb());
    const QRect field7 = pixels(2160, 2880, 3435, 345);
    QVERIFY2(DarkestIn(screen, field7) < 60, qPrintable(QString::number(DarkestIn(screen, field7))));
    QVERIFY(!RedIn(screen, field7));
    QVERIFY(RedIn(screen, pixels(2160, 2520, 3435, 345)));

    MessageAnswerer answer(Fit::PrintAnyway);  // the right-hand column passes the printable area
    QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
    QCOMPARE(answer.text, QString("На принтер отправлена печат"));
    // On paper 36 pt in from the corner, at 100 dpi: black ink in field 7's box, none red.
    const QImage paper = RasterizePdf(printing.pdf(), 100);
    QVERIFY(!paper.isNull());
    QVERIFY(!HasRedInk(paper));
    const QRect onPaper(50 + 2160 * 100 / 1440, 50 + 2880 * 100 / 1440, 3435 * 100 / 1440, 345 * 100 / 1440);
    QVERIFY(!InkBox(paper, onPaper).isEmpty());
    QVERIFY2(DarkestIn(paper, onPaper) < 60, qPrintable(QString::number(DarkestIn(paper, onPaper))));
}

void TestPreview::farOffStoredPositionPrintsAtTheSliderEnd() {
    const PdfPrinting printing;
    QVERIFY(printing.ready());
    korrect().setText(73, "1234567890123456789012345678901");  // field 37 Y
    korrect().setText(74, "32212254345");                      // field 37 X
    ShowPreview();
    PrintVied& w = printVied();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    SetCaptions();
    MessageAnswerer answer(Fit::PrintAnyway);  // field 37 at the sliders' far end passes the area
    QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
    QCOMPARE(answer.seen, 1);
    const PdfPage page = ReadPdfWords(printing.pdf());
    QVERIFY(!page.size.isEmpty());
    QCOMPARE(page.words.size(), 38);
    const QList<PdfWord> corner = WordsNamed(page, "F37");
    QCOMPARE(corner.size(), 1);
    QVERIFY(PtToMm(qAbs(corner[0].box.left() - (kMarginPt + 7.5 * 72))) < kToleranceMm);
    QVERIFY(PtToMm(qAbs(corner[0].box.top() - (kMarginPt + 5.625 * 72))) < kToleranceMm);
    QCOMPARE(korrect().text(74), QString("32212254345"));
}

void TestPreview::failedPrintSaysSoAndKeepsWorking() {
    SetDestinationSource([] { return std::make_shared<PdfFile>("/nonexistent-folder/page.pdf"); });
    ShowPreview();
    PrintVied& w = printVied();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ClickField(6);
    MessageAnswerer answer;
    QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
    QCOMPARE(answer.seen, 1);
    QCOMPARE(answer.title, QString("Печать данных"));
    QCOMPARE(answer.icon, QMessageBox::Warning);
    QVERIFY(answer.text != "На принтер отправлена печат");
    QVERIFY2(answer.text.contains("/nonexistent-folder/page.pdf"), qPrintable(answer.text));
    for (const char* name : {"VScroll1", "HScroll1", "Text2", "Text3", "Image1", "Image2"})
        QVERIFY2(Child<QWidget>(name)->isVisible(), name);
    QCOMPARE(PixelAt(w, 6000, 7000), QColor(200, 227, 251).rgb());
    HScroll()->setValue(3000);
    QCOMPARE(korrect().text(12), QString("3000"));
}

// What a print's wait showed: how long the print button took until its message was
// answered, and whether the busy cursor was up meanwhile.
struct PrintWait {
    qint64 ms = 0;
    bool busyCursor = false;
    QString text;  // the warning
};

// The print button when nothing can be printed: the warning names the reason, nothing
// claims the page was sent, and the window has its working look again. whileBusy runs
// once while the print waits with the busy cursor; a question whether to print a page
// that passes the paper's printable area is answered as `fit` says.
void ExpectPrintWarning(const QString& reasonPart, const QString& notThis = QString(), PrintWait* wait = nullptr,
                        const std::function<void()>& whileBusy = {}, Fit fit = Fit::NotPrinting) {
    ShowPreview();
    PrintVied& w = printVied();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    SetCaptions();
    PrintWait seen;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const QCursor* cursor = QApplication::overrideCursor();
        if (seen.busyCursor || !cursor || cursor->shape() != Qt::WaitCursor)
            return;
        seen.busyCursor = true;
        if (whileBusy)
            whileBusy();
    });
    probe.start(10);
    MessageAnswerer answer(fit);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
    seen.ms = clock.elapsed();
    probe.stop();
    seen.text = answer.text;
    if (wait)
        *wait = seen;
    QCOMPARE(answer.seen, 1);
    QCOMPARE(answer.title, QString("Печать данных"));
    QCOMPARE(answer.icon, QMessageBox::Warning);
    QVERIFY2(answer.text.contains(reasonPart), qPrintable(answer.text));
    QVERIFY2(!answer.text.contains("отправлена"), qPrintable(answer.text));
    if (!notThis.isEmpty())
        QVERIFY2(!answer.text.contains(notThis), qPrintable(answer.text));
    QVERIFY(!QApplication::overrideCursor());
    for (const char* name : {"VScroll1", "HScroll1", "Text2", "Text3", "Image1", "Image2"})
        QVERIFY2(Child<QWidget>(name)->isVisible(), name);
    QCOMPARE(PixelAt(w, 6000, 7000), QColor(200, 227, 251).rgb());
}

// A print destination that does not answer in one of its two steps until it is told to
// give up, with short limits. Its paper is an A4 sheet printable to its edges, which the
// page at its design places fits, so that nothing is asked before the hand-over.
class Unanswering : public PrintDestination {
public:
    enum class Step { Paper, HandOver };
    explicit Unanswering(Step step) : mStep(step) {}
    std::variant<Paper, QString> paper() override {
        if (mStep == Step::Paper)
            return hang();
        return PaperOf(kA4, 0);
    }
    std::optional<QString> send(const QByteArray&) override {
        if (mStep == Step::HandOver)
            return hang();
        return std::nullopt;
    }
    std::chrono::milliseconds paperLimit() const override { return std::chrono::milliseconds(1000); }
    std::chrono::milliseconds handOverLimit() const override { return std::chrono::milliseconds(2000); }
    void abandon() override {
        const std::lock_guard lock(mMutex);
        mAbandoned = true;
        mWake.notify_all();
    }
    bool abandoned() {
        const std::lock_guard lock(mMutex);
        return mAbandoned;
    }

private:
    QString hang() {
        std::unique_lock lock(mMutex);
        mWake.wait_for(lock, std::chrono::seconds(60), [this] { return mAbandoned; });
        return "the step gave up";
    }
    const Step mStep;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mAbandoned = false;
};

// Runs a CUPS command-line tool against the test's server; its exit code.
int Cups(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(20000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestPreview::noDefaultPrinter() {
    if (qEnvironmentVariable("BRIVNA_CUPS_STATE") != "no-default")
        QSKIP("runs under with-cups.sh --no-default");
    QVERIFY(QPrinterInfo::defaultPrinter().isNull());
    ExpectPrintWarning("принтер по умолчанию");
}

// A print server that accepts the connection and never answers (a hung print service):
// within a few seconds the user is told that the print system does not answer, the busy
// cursor up meanwhile.
void TestPreview::printSystemThatNeverAnswers() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QLocalServer server;  // takes connections, reads nothing
    QVERIFY(server.listen(dir.filePath("cups.sock")));
    const PrintServerSetting neverAnswering(QFile::encodeName(server.fullServerName()));
    PrintWait wait;
    ExpectPrintWarning("Система печати не отвечает", "принтер по умолчанию", &wait);
    QVERIFY(wait.busyCursor);
    // Finding the printer may take 5 s, and 1 s more before the windows stop waiting.
    QVERIFY2(wait.ms < 8000, qPrintable(QString::number(wait.ms)));
}

// A destination that stops answering in either step: the windows come back within its
// limit (1 s for the paper, 2 s for the hand-over, 1 s of grace), the step is told to
// give up, and while the print waits a click or a close reaches no window. A print system
// that never answered is told apart from one that stopped in the middle of the page.
void TestPreview::printThatTakesTooLongIsGivenUp_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("withinMs");
    QTest::addColumn<QString>("told");
    QTest::newRow("finding the paper")
        << int(Unanswering::Step::Paper) << 3000
        << "Система печати не отвечает: служба печати (CUPS) не запущена или недоступна.";
    QTest::newRow("handing the page over")
        << int(Unanswering::Step::HandOver) << 4000
        << "Система печати перестала отвечать, пока ей передавалась страница. Если в очереди принтера появится "
           "задание «Brivna», удалите его, иначе оно может напечататься позже.";
}

void TestPreview::printThatTakesTooLongIsGivenUp() {
    QFETCH(int, step);
    QFETCH(int, withinMs);
    QFETCH(QString, told);
    const auto destination = std::make_shared<Unanswering>(Unanswering::Step(step));
    SetDestinationSource([destination] { return destination; });
    ShowPreview();
    ClickField(9);
    bool clickedAndClosed = false;
    PrintWait wait;
    ExpectPrintWarning("Страница не напечатана. " + told, QString(), &wait, [&] {
        ClickField(6);
        printVied().windowHandle()->close();
        clickedAndClosed = true;
    });
    QVERIFY(wait.busyCursor);
    QVERIFY(clickedAndClosed);
    QVERIFY2(wait.ms < withinMs, qPrintable(QString::number(wait.ms)));
    QVERIFY(destination->abandoned());
    QVERIFY(PrintViedExists());
    QCOMPARE(Selected()->text(), QString("9"));
    QCOMPARE(printVied().field(6).colour, TextColour::ButtonText);
}

void TestPreview::noPrintSystem() {
    if (qEnvironmentVariable("BRIVNA_CUPS_STATE") != "stopped")
        QSKIP("runs under with-cups.sh --stopped");
    ExpectPrintWarning("Система печати не отвечает", "принтер по умолчанию");
}

void TestPreview::refusedJobIsNotSent() {
    if (qEnvironmentVariable("BRIVNA_CUPS_STATE") != "running")
        QSKIP("runs under with-cups.sh");
    const QString queue = qEnvironmentVariable("BRIVNA_CUPS_QUEUE");
    const QDir spool(qEnvironmentVariable("BRIVNA_CUPS_SPOOL"));
    const QStringList jobsBefore = spool.entryList({"d*"}, QDir::Files);
    QCOMPARE(Cups("cupsreject", {queue}), 0);
    // The right-hand column passes the printable area of the queue's A4: printed anyway.
    ExpectPrintWarning(QString("Принтер «%1» не принял задание").arg(queue), "перестала отвечать", nullptr, {},
                       Fit::PrintAnyway);
    QCOMPARE(Cups("cupsaccept", {queue}), 0);
    QCOMPARE(spool.entryList({"d*"}, QDir::Files), jobsBefore);  // no job was taken
}

// The queue's default paper as with-cups.sh sets it up, in points from the sheet's top
// left corner: the sheet, and the corners of its printable area; and whether the page at
// its design places passes that area, with short captions: the right-hand column ends
// 11475 twips (573.75 pt) right of the area's left edge, where A4's area is 559 pt wide,
// Letter's 576 pt and A5's 387 pt.
struct QueuePaper {
    const char* name;
    QSizeF sheet;
    QRectF printable;
    bool asks;
};
// clang-format off
const QueuePaper kQueuePapers[] = {
    {"A4",     {595, 842}, QRectF(QPointF(18, 842 - 818), QPointF(577, 842 - 24)), true},
    {"Letter", {612, 792}, QRectF(QPointF(18, 792 - 780), QPointF(594, 792 - 36)), false},
    {"A5",     {421, 595}, QRectF(QPointF(14, 595 - 581), QPointF(401, 595 - 30)), true},
};
// clang-format on

// The job as it was handed to the queue (kept by the server): on the queue's own
// default paper, every field that lies inside its printable area where its stored place
// puts it, measured from the corner of that area.
void TestPreview::everyFieldFromThePrintableCorner() {
    if (qEnvironmentVariable("BRIVNA_CUPS_STATE") != "running")
        QSKIP("runs under with-cups.sh");
    const QString paperName = qEnvironmentVariable("BRIVNA_CUPS_PAPER");
    const QueuePaper* paper = nullptr;
    for (const QueuePaper& p : kQueuePapers)
        if (paperName == p.name)
            paper = &p;
    QVERIFY2(paper, qPrintable(paperName));
    const QDir spool(qEnvironmentVariable("BRIVNA_CUPS_SPOOL"));
    const QStringList jobsBefore = spool.entryList({"d*"}, QDir::Files);
    ShowPreview();
    PrintVied& w = printVied();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    SetCaptions();
    ClickField(20);  // one field off its design place: 1234 twips in, 567 down
    HScroll()->setValue(1234);
    VScroll()->setValue(567);
    MessageAnswerer answer(Fit::PrintAnyway);
    QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
    QCOMPARE(answer.asked, paper->asks ? 1 : 0);
    QCOMPARE(answer.text, QString("На принтер отправлена печат"));

    QString job;
    QTRY_VERIFY_WITH_TIMEOUT(!(job =
                                   [&] {
                                       for (const QString& name : spool.entryList({"d*"}, QDir::Files, QDir::Time))
                                           if (!jobsBefore.contains(name))
                                               return spool.filePath(name);
                                       return QString();
                                   }())
                                  .isEmpty(),
                             30000);
    PdfPage page;
    QTRY_VERIFY_WITH_TIMEOUT(!(page = ReadPdfWords(job)).size.isEmpty(), 10000);
    QCOMPARE(page.size, paper->sheet);
    const QPointF corner = paper->printable.topLeft();
    constexpr double kWithinMm = 0.1;
    int inside = 0;
    for (const common::FieldSpec& spec : common::kFields) {
        const int k = spec.number;
        const double left = k == 20 ? 1234 : spec.left;
        const double top = k == 20 ? 567 : spec.top;
        const QRectF box(corner.x() + Pt(left), corner.y() + Pt(top), Pt(spec.width), Pt(spec.height));
        if (!paper->printable.contains(box))
            continue;  // the right-hand column on A5
        ++inside;
        const QList<PdfWord> words = WordsNamed(page, QString("F%1").arg(k));
        QCOMPARE(words.size(), 1);
        const QRectF text = words[0].box;
        const QString where = QString("F%1 at %2,%3-%4, its box %5,%6-%7")
                                  .arg(k)
                                  .arg(text.left())
                                  .arg(text.top())
                                  .arg(text.right())
                                  .arg(box.left())
                                  .arg(box.top())
                                  .arg(box.right());
        const double across = (spec.align & Qt::AlignRight)     ? text.right() - box.right()
                              : (spec.align & Qt::AlignHCenter) ? text.center().x() - box.center().x()
                                                                : text.left() - box.left();
        QVERIFY2(PtToMm(qAbs(across)) < kWithinMm, qPrintable(where));
        QVERIFY2(PtToMm(qAbs(text.top() - box.top())) < kWithinMm, qPrintable(where));
    }
    QVERIFY(inside >= 19);  // at least the left-hand column, on every paper
    if (inside == common::kFieldCount)
        QCOMPARE(page.words.size(), common::kFieldCount);
}

void TestPreview::printsThroughCups() {
    const QString out = qEnvironmentVariable("BRIVNA_PDF_OUT");
    if (out.isEmpty())
        QSKIP("runs under with-cups.sh");
    QVERIFY(!QPrinterInfo::defaultPrinter().isNull());
    // Field 37 goes to the sliders' far corner where the paper reaches it; on A5 the
    // right-hand column falls off the sheet, and field 37 goes to a place on it.
    struct Run {
        const char* paper;
        int x37, y37;
        int words;
    };
    const Run runs[] = {{"A4", 10800, 8100, 36}, {"Letter", 10800, 8100, 36}, {"A5", 5400, 7200, 18}};
    const Run* run = nullptr;
    for (const Run& r : runs)
        if (qEnvironmentVariable("BRIVNA_CUPS_PAPER") == r.paper)
            run = &r;
    QVERIFY(run);
    ShowPreview();
    PrintVied& w = printVied();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    SetCaptions();
    w.setFieldVisible(4, false);
    w.setCaption(2, QString());
    ClickField(37);  // left-aligned
    HScroll()->setValue(run->x37);
    VScroll()->setValue(run->y37);
    ClickField(6);  // right-aligned, to the origin, and left selected (red on the screen)
    HScroll()->setValue(0);
    VScroll()->setValue(0);
    MessageAnswerer answer(Fit::PrintAnyway);  // field 37 at the sliders' far end may pass the paper
    QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
    QCOMPARE(answer.seen, 1);
    QCOMPARE(answer.text, QString("На принтер отправлена печат"));

    // The queue writes its PDF a moment later.
    QString pdf;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(pdf =
              [&] {
                  const QFileInfoList files = QDir(out).entryInfoList({"*.pdf"}, QDir::Files, QDir::Time);
                  return files.isEmpty() || files.first().size() == 0 ? QString() : files.first().filePath();
              }())
             .isEmpty(),
        30000);
    PdfPage page;
    QTRY_VERIFY_WITH_TIMEOUT(!(page = ReadPdfWords(pdf)).size.isEmpty(), 10000);

    // The printable area's corner, from the queue's own description of its default page.
    QFile ppd(qEnvironmentVariable("BRIVNA_CUPS_PPD"));
    QVERIFY(ppd.open(QIODevice::ReadOnly));
    const QString ppdText = QString::fromLatin1(ppd.readAll());
    const QString paper = QRegularExpression("\\*DefaultPageSize: *(\\S+)").match(ppdText).captured(1);
    QVERIFY(!paper.isEmpty());
    const QRegularExpressionMatch dimension =
        QRegularExpression(QString("\\*PaperDimension %1/[^:]*: *\"([0-9.]+) ([0-9.]+)\"").arg(paper)).match(ppdText);
    const QRegularExpressionMatch area =
        QRegularExpression(
            QString("\\*ImageableArea %1/[^:]*: *\"([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9.]+)\"").arg(paper))
            .match(ppdText);
    QVERIFY(dimension.hasMatch() && area.hasMatch());
    QCOMPARE(page.size, QSizeF(dimension.captured(1).toDouble(), dimension.captured(2).toDouble()));
    // PPD areas count up from the bottom; the page's words count down from the top.
    const QPointF printable(area.captured(1).toDouble(), page.size.height() - area.captured(4).toDouble());

    QCOMPARE(page.words.size(), run->words);  // no trace of field 4 (hidden) or field 2 (empty)
    QVERIFY(WordsNamed(page, "F4").isEmpty());
    QVERIFY(WordsNamed(page, "F2").isEmpty());
    // Across the queue's filters the text keeps its x exactly, but not the font's
    // ascent, so vertical places are compared as ink against the same page printed
    // by Qt's own PDF writer with its origin at the same corner, whose words sit
    // exactly at their boxes.
    QTemporaryDir dir;
    const QString referencePdf = dir.filePath("reference.pdf");
    {
        QPrinter reference(QPrinter::HighResolution);
        reference.setOutputFormat(QPrinter::PdfFormat);
        reference.setOutputFileName(referencePdf);
        reference.setPageSize(QPageSize(page.size, QPageSize::Point));
        reference.setFullPage(false);
        reference.setPageMargins(QMarginsF(printable.x(), printable.y(), 0, 0), QPageLayout::Point);
        QVERIFY(!PrintPage(reference, w.fields(), QApplication::font()));
    }
    const PdfPage referencePage = ReadPdfWords(referencePdf);
    const int dpi = 400;
    const QImage printed = RasterizePdf(pdf, dpi);
    const QImage expected = RasterizePdf(referencePdf, dpi);
    QVERIFY(!printed.isNull() && !expected.isNull());
    QVERIFY(!HasRedInk(printed));

    struct Check {
        const char* word;
        double left, top, right;
    };
    const Check checks[] = {
        {"F6", qQNaN(), 0, Pt(3435)},                  // right-aligned, box at 0, 0
        {"F37", Pt(run->x37), Pt(run->y37), qQNaN()},  // left-aligned
    };
    for (const Check& c : checks) {
        const QList<PdfWord> got = WordsNamed(page, c.word);
        const QList<PdfWord> ref = WordsNamed(referencePage, c.word);
        QCOMPARE(got.size(), 1);
        QCOMPARE(ref.size(), 1);
        const QRectF box = ref[0].box;
        const QString where = QString("%1 at %2,%3-%4; printable corner %5,%6")
                                  .arg(c.word)
                                  .arg(box.left())
                                  .arg(box.top())
                                  .arg(box.right())
                                  .arg(printable.x())
                                  .arg(printable.y());
        if (!qIsNaN(c.left)) {
            QVERIFY2(PtToMm(qAbs(box.left() - (printable.x() + c.left))) < kToleranceMm, qPrintable(where));
            QVERIFY2(PtToMm(qAbs(got[0].box.left() - box.left())) < kToleranceMm, qPrintable(where));
        }
        if (!qIsNaN(c.right)) {
            QVERIFY2(PtToMm(qAbs(box.right() - (printable.x() + c.right))) < kToleranceMm, qPrintable(where));
            QVERIFY2(PtToMm(qAbs(got[0].box.right() - box.right())) < kToleranceMm, qPrintable(where));
        }
        QVERIFY2(PtToMm(qAbs(box.top() - (printable.y() + c.top))) < kToleranceMm, qPrintable(where));
        const double s = dpi / 72.0;
        const QRect region = QRectF(box.left() * s, box.top() * s, box.width() * s, box.height() * s)
                                 .toAlignedRect()
                                 .adjusted(-20, -20, 20, 20);
        const QRect inkPrinted = InkBox(printed, region);
        const QRect inkExpected = InkBox(expected, region);
        QVERIFY2(!inkExpected.isEmpty() && !inkPrinted.isEmpty(), qPrintable(where));
        const double pxToMm = 25.4 / dpi;
        QVERIFY2(qAbs(inkPrinted.top() - inkExpected.top()) * pxToMm < kToleranceMm, qPrintable(where));
        QVERIFY2(qAbs(inkPrinted.left() - inkExpected.left()) * pxToMm < kToleranceMm, qPrintable(where));
    }
}

// The question before a page that passes the paper's printable area, over a printer
// that writes a PDF file: which fields it names, on which side, and by how much. The page
// starts at the area's corner, so a field passes it where its ink reaches past the area's
// width or height; the ink of a right-aligned caption ends at most a few twips (the last
// glyph's side bearing, 10 twips for ")") left of its box's right edge.
void TestPreview::questionNamesWhatFallsPastTheEdges_data() {
    QTest::addColumn<QSizeF>("sheet");
    QTest::addColumn<QMarginsF>("margins");
    QTest::addColumn<QList<Placed>>("page");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("right");
    QTest::addColumn<double>("rightLo");
    QTest::addColumn<double>("rightHi");
    QTest::addColumn<QString>("bottom");
    QTest::addColumn<double>("bottomLo");
    QTest::addColumn<double>("bottomHi");
    const QMarginsF halfInch(36, 36, 36, 36);
    // A4 printable 523.28 x 769.89 pt = 10465.6 x 15397.8 twips. Field 20's box ends at
    // 11475: 1009.4 twips (17.8 mm) past; fields 6 and 37 end far inside.
    QTest::newRow("a grade of the right-hand column")
        << kA4 << halfInch << QList<Placed>{{6, "Иванов"}, {20, "5 (отлично)"}, {37, "Школа №12"}}
        << "Страница не помещается в область печати принтера: на листе 210,0 × 297,0 мм он печатает 184,6 × "
           "271,6 мм."
        << "«5 (отлично)»" << 17.0 << 17.8 << "" << 0.0 << 0.0;
    // 576 x 324 pt = 11520 x 6480 twips. Field 17's box starts at 6480, so all its ink is
    // below the edge, a 12 pt line's worth at least half (2.1 mm) and at most its box's
    // 345 twips (6.1 mm); field 16's box ends at 6465, field 20's at 11475.
    QTest::newRow("a grade below the bottom")
        << QSizeF(612, 360) << QMarginsF(18, 18, 18, 18)
        << QList<Placed>{{16, "5 (отлично)"}, {17, "4 (хорошо)"}, {20, "3 (удовлетв)"}}
        << "Страница не помещается в область печати принтера: на листе 215,9 × 127,0 мм он печатает 203,2 × "
           "114,3 мм."
        << "" << 0.0 << 0.0 << "«4 (хорошо)»" << 2.0 << 6.1;
    // 460 x 360 pt = 9200 x 7200 twips. Field 19 (its box at 7200) passes the bottom as
    // field 17 did above; field 38 moved to 8040, 7100 passes the right edge by 2275 twips
    // (40.1 mm) and the bottom by less than its box's 275 twips below it.
    QTest::newRow("one caption past both edges, twice")
        << QSizeF(500, 400) << QMarginsF(20, 20, 20, 20)
        << QList<Placed>{{19, "3 (удовлетв)"}, {38, "3 (удовлетв)", QPoint(8040, 7100)}}
        << "Страница не помещается в область печати принтера: на листе 176,4 × 141,1 мм он печатает 162,3 × "
           "127,0 мм."
        << "«3 (удовлетв)»" << 39.3 << 40.2 << "«3 (удовлетв)»" << 2.0 << 6.1;
    // Field 37 moved to 10000: its first word alone (twelve letters, 48 pt at least)
    // reaches 10960, 8.7 mm past; its box ends at 13495, 53.4 mm past.
    QTest::newRow("a long caption, cut short")
        << kA4 << halfInch
        << QList<Placed>{{37, "Коммунальное государственное учреждение «Средняя школа №12»", QPoint(10000, 240)}}
        << "Страница не помещается в область печати принтера: на листе 210,0 × 297,0 мм он печатает 184,6 × "
           "271,6 мм."
        << "«Коммунальное государственное учреждение…»" << 8.7 << 53.5 << "" << 0.0 << 0.0;
    // The queue's A4 of with-cups.sh (18 24 577 818 from the bottom left corner): 559 pt
    // = 11180 twips wide. The right-hand column's grades end at 11475 (11445 for fields 21
    // and 22): 5.2 mm past; the school's name on field 37 ends far inside.
    QTest::newRow("a pupil's page at its design places on A4 with 6.35 mm margins")
        << kA4 << QMarginsF(18, 24, 18.28, 23.89) << PupilsPage()
        << "Страница не помещается в область печати принтера: на листе 210,0 × 297,0 мм он печатает 197,2 × "
           "280,1 мм."
        << "«5 (отлично)», «3 (удовлетв)», «4 (хорошо)»" << 4.4 << 5.2 << "" << 0.0 << 0.0;
    QTest::newRow("a pupil's page at its design places on an A4 sheet printable to its edges")
        << kA4 << QMarginsF() << PupilsPage() << ""
        << "" << 0.0 << 0.0 << "" << 0.0 << 0.0;
}

void TestPreview::questionNamesWhatFallsPastTheEdges() {
    QFETCH(QSizeF, sheet);
    QFETCH(QMarginsF, margins);
    QFETCH(QList<Placed>, page);
    QFETCH(QString, area);
    QFETCH(QString, right);
    QFETCH(double, rightLo);
    QFETCH(double, rightHi);
    QFETCH(QString, bottom);
    QFETCH(double, bottomLo);
    QFETCH(double, bottomHi);
    const PdfPrinting printing(Paper{sheet, margins});
    QVERIFY(printing.ready());
    ShowPreview();
    QVERIFY(QTest::qWaitForWindowExposed(&printVied()));
    SetPage(page);
    MessageAnswerer answer(Fit::PrintAnyway);
    QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
    QCOMPARE(answer.text, QString("На принтер отправлена печат"));
    QVERIFY(QFile::exists(printing.pdf()));
    if (right.isEmpty() && bottom.isEmpty()) {
        QCOMPARE(answer.asked, 0);
        return;
    }
    QCOMPARE(answer.asked, 1);
    const QStringList lines = answer.question.split('\n');
    QCOMPARE(lines.size(), 2 + !right.isEmpty() + !bottom.isEmpty());
    QCOMPARE(lines.first(), area);
    CheckEdgeLine(lines, kRightEdge, right, rightLo, rightHi);
    CheckEdgeLine(lines, kBottomEdge, bottom, bottomLo, bottomHi);
    QCOMPARE(lines.last(), kQuestionEnd);
}

// The question's answers: Return and Escape give "not printing" as its button does, and
// the page is then not handed over, the window gets its working look back and nothing
// more is said; "print as it is" hands it over. While the question is up the window
// keeps its print look, the busy cursor is down and the destination has nothing yet.
void TestPreview::questionIsAnsweredBeforeAnythingIsSent_data() {
    QTest::addColumn<int>("fit");
    QTest::addColumn<bool>("printed");
    QTest::newRow("Return") << int(Fit::Return) << false;
    QTest::newRow("Escape") << int(Fit::Escape) << false;
    QTest::newRow("not printing") << int(Fit::NotPrinting) << false;
    QTest::newRow("print as it is") << int(Fit::PrintAnyway) << true;
}

void TestPreview::questionIsAnsweredBeforeAnythingIsSent() {
    QFETCH(int, fit);
    QFETCH(bool, printed);
    const PdfPrinting printing;
    QVERIFY(printing.ready());
    ShowPreview();
    PrintVied& w = printVied();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    SetPage({{6, "Иванов"}, {20, "5 (отлично)"}});  // field 20 passes A4's half-inch margin
    ClickField(9);
    bool whileAskedChecked = false;
    MessageAnswerer answer(Fit(fit), {}, [&] {
        QCOMPARE(PixelAt(w, 6000, 7000), qRgb(255, 255, 255));
        for (const char* name : {"VScroll1", "HScroll1", "Text2", "Text3", "Image1", "Image2"})
            QVERIFY2(Child<QWidget>(name)->isHidden(), name);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!QFile::exists(printing.pdf()));
        whileAskedChecked = true;
    });
    QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
    QCOMPARE(answer.asked, 1);
    QVERIFY(whileAskedChecked);
    QCOMPARE(answer.questionTitle, QString("Печать данных"));
    QCOMPARE(answer.questionIcon, QMessageBox::Warning);
    QCOMPARE(answer.questionButtons, (QStringList{"Напечатать как есть", "Не печатать"}));
    QCOMPARE(answer.questionDefault, QString("Не печатать"));
    QCOMPARE(answer.questionEscape, QString("Не печатать"));
    QVERIFY(answer.questionAppModal);

    QCOMPARE(QFile::exists(printing.pdf()), printed);
    QCOMPARE(answer.seen, printed ? 1 : 0);
    if (printed)
        QCOMPARE(answer.text, QString("На принтер отправлена печат"));
    for (const char* name : {"VScroll1", "HScroll1", "Text2", "Text3", "Image1", "Image2"})
        QVERIFY2(Child<QWidget>(name)->isVisible(), name);
    QCOMPARE(PixelAt(w, 6000, 7000), QColor(200, 227, 251).rgb());
    QCOMPARE(Selected()->text(), QString("9"));
    QCOMPARE(w.field(9).colour, TextColour::ButtonText);
    HScroll()->setValue(3000);  // the selected field moves on
    QCOMPARE(w.fieldLeft(9), 3000.0);
}

namespace {

// The jobs the test's print server holds for its queue, finished and cancelled ones too,
// oldest first, as it keeps them: each job's attributes as text by name (libcups's text
// of a value: "2", "two-sided-long-edge", an enum by its keyword, "portrait"). Asked on
// the server's own socket, whatever CUPS_SERVER says.
QList<QMap<QString, QString>> ServerJobs() {
    QList<QMap<QString, QString>> jobs;
    http_t* http = httpConnect2(qgetenv("BRIVNA_CUPS_SOCKET").constData(), ippPort(), nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, 10000, nullptr);
    if (!http)
        return jobs;
    httpSetTimeout(http, 10, nullptr, nullptr);  // seconds, then the request fails
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    const QByteArray uri = "ipp://localhost/printers/" + qgetenv("BRIVNA_CUPS_QUEUE");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    ipp_t* response = cupsDoRequest(http, request, "/");
    // Each job's attributes are a group of their own; a group without a name parts them.
    ipp_tag_t previous = IPP_TAG_ZERO;
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        const ipp_tag_t group = ippGetGroupTag(a);
        if (group == IPP_TAG_JOB && ippGetName(a)) {
            if (previous != IPP_TAG_JOB)
                jobs.append(QMap<QString, QString>());
            char text[1024];
            ippAttributeString(a, text, sizeof text);
            jobs.last().insert(QString::fromUtf8(ippGetName(a)), QString::fromUtf8(text));
        }
        previous = ippGetName(a) ? group : IPP_TAG_ZERO;
    }
    ippDelete(response);
    httpClose(http);
    std::sort(jobs.begin(), jobs.end(),
              [](const auto& a, const auto& b) { return a.value("job-id").toInt() < b.value("job-id").toInt(); });
    return jobs;
}

// Where a request of HTTP/1.1 from a client ends, from the start of `bytes`, and the IPP
// operation it carries (its body's bytes 2 and 3), as far as the bytes come to.
struct RequestSeen {
    std::optional<int> operation;
    std::optional<qsizetype> length;
};

RequestSeen SeeRequest(const QByteArray& bytes) {
    RequestSeen seen;
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return seen;
    const qsizetype bodyStart = headEnd + 4;
    const QByteArray head = bytes.left(headEnd).toLower();
    const QRegularExpressionMatch contentLength =
        QRegularExpression("\r\ncontent-length: *(\\d+)").match(QString::fromLatin1(head));
    QByteArray body;  // as far as it came, without its chunks' framing
    if (head.contains("\r\ntransfer-encoding: chunked")) {
        qsizetype at = bodyStart;
        for (;;) {
            const qsizetype lineEnd = bytes.indexOf("\r\n", at);
            if (lineEnd < 0)
                break;
            bool ok = false;
            const qsizetype size = bytes.mid(at, lineEnd - at).split(';').first().trimmed().toLongLong(&ok, 16);
            if (!ok)
                break;
            body += bytes.mid(lineEnd + 2, size);
            if (size == 0) {
                if (bytes.size() >= lineEnd + 4)  // the last chunk, then an empty trailer
                    seen.length = lineEnd + 4;
                break;
            }
            at = lineEnd + 2 + size + 2;
        }
    } else {
        const qsizetype size = contentLength.hasMatch() ? contentLength.captured(1).toLongLong() : 0;
        body = bytes.mid(bodyStart, size);
        if (bytes.size() >= bodyStart + size)
            seen.length = bodyStart + size;
    }
    if (body.size() >= 4)
        seen.operation = (quint8(body[2]) << 8) | quint8(body[3]);
    return seen;
}

// A print server in front of the test's own that passes every request and every answer
// on, but nothing of a Send-Document request (the page): the server takes the job and
// never gets its document, as one that stops answering in the middle of the hand-over.
// A connection that sent Send-Document is passed nothing more. Its own thread waits on
// the sockets, a tenth of a second at a time.
class WithholdingProxy {
public:
    WithholdingProxy(const QString& listenPath, const QByteArray& serverPath) : mServerPath(serverPath) {
        mListen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = Address(QFile::encodeName(listenPath));
        if (mListen < 0 || bind(mListen, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(mListen, 8) != 0) {
            close(mListen);
            mListen = -1;
            return;
        }
        mThread = std::thread([this] { run(); });
    }
    ~WithholdingProxy() {
        mStop.store(true);
        if (mThread.joinable())
            mThread.join();
        for (Connection& c : mConnections)
            c.close();
        if (mListen >= 0)
            close(mListen);
    }
    bool listening() const { return mListen >= 0; }
    int withheld() const { return mWithheld.load(); }

private:
    struct Connection {
        int client = -1;
        int server = -1;
        QByteArray pending;  // from the client: its request, until it is known whole
        bool withholding = false;
        void close() {
            ::close(client);
            ::close(server);
            client = server = -1;
        }
    };

    static sockaddr_un Address(const QByteArray& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), std::min<size_t>(path.size(), sizeof address.sun_path - 1));
        return address;
    }

    static bool WriteAll(int fd, const char* data, qsizetype size) {
        while (size > 0) {
            const ssize_t n = send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

    // Passes the client's whole requests on, or withholds one that hands over a page.
    bool fromClient(Connection& c, const char* data, ssize_t size) {
        if (c.withholding)
            return true;
        c.pending.append(data, size);
        for (;;) {
            const RequestSeen seen = SeeRequest(c.pending);
            if (seen.operation == IPP_OP_SEND_DOCUMENT) {
                c.withholding = true;
                c.pending.clear();
                ++mWithheld;
                return true;
            }
            if (!seen.length)
                return true;
            if (!WriteAll(c.server, c.pending.constData(), *seen.length))
                return false;
            c.pending.remove(0, *seen.length);
        }
    }

    void run() {
        while (!mStop.load()) {
            std::vector<pollfd> fds{{mListen, POLLIN, 0}};
            for (const Connection& c : mConnections) {
                fds.push_back({c.client, POLLIN, 0});
                fds.push_back({c.server, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), 100) <= 0)
                continue;
            for (std::size_t i = 0; i < mConnections.size(); ++i) {
                Connection& c = mConnections[i];
                for (const bool client : {true, false}) {
                    if (c.client < 0 || !(fds[1 + 2 * i + (client ? 0 : 1)].revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    char buffer[65536];
                    const ssize_t n = read(client ? c.client : c.server, buffer, sizeof buffer);
                    const bool passed = n > 0 && (client ? fromClient(c, buffer, n) : WriteAll(c.client, buffer, n));
                    if (!passed)
                        c.close();
                }
            }
            std::erase_if(mConnections, [](const Connection& c) { return c.client < 0; });
            if (fds[0].revents & POLLIN) {
                Connection c;
                c.client = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
                c.server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_un address = Address(mServerPath);
                if (c.client >= 0 && c.server >= 0 &&
                    ::connect(c.server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                    mConnections.push_back(c);
                else
                    c.close();
            }
        }
    }

    const QByteArray mServerPath;
    int mListen = -1;
    std::vector<Connection> mConnections;  // the proxy's thread's own
    std::atomic<bool> mStop{false};
    std::atomic<int> mWithheld{0};
    std::thread mThread;
};

}  // namespace

// On the queue's own paper a page that passes its printable area is asked about before a
// job exists: the server holds no new job while the question is up, none after "not
// printing", and one after "print as it is". On A4 (559 pt, 11180 twips wide) the left
// column's captions fit and field 7, moved with the slider to 7800, ends its box at 11235,
// 55 twips (0.97 mm) past; field 8 at 7700 ends its box at 11135, inside. On A5 (about
// 386.5 pt, 7730 twips wide) the whole right-hand column at 8040 and past falls off the
// area, by up to 11475 - 7730 twips (66 mm).
void TestPreview::nothingReachesTheQueueBeforeTheAnswer() {
    if (qEnvironmentVariable("BRIVNA_CUPS_STATE") != "running")
        QSKIP("runs under with-cups.sh");
    const QString paper = qEnvironmentVariable("BRIVNA_CUPS_PAPER");
    if (paper != "A4" && paper != "A5")
        QSKIP("runs on the queue's A4 or A5");
    const bool a4 = paper == "A4";
    ShowPreview();
    PrintVied& w = printVied();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QList<Placed> page = PupilsPage();
    if (a4)
        page.removeIf([](const Placed& p) { return p.k > 19; });
    SetPage(page);
    if (a4) {
        for (const auto& [k, x] : {std::pair{7, 7800}, std::pair{8, 7700}}) {
            ClickField(k);
            HScroll()->setValue(x);
        }
    }
    const QString right = a4 ? "«4 (хорошо)»" : "«5 (отлично)», «3 (удовлетв)», «4 (хорошо)», «Средняя школа №12»";
    const double lo = a4 ? 0.2 : 64.5;
    const double hi = a4 ? 1.0 : 66.1;

    const qsizetype jobsBefore = ServerJobs().size();
    for (const Fit fit : {Fit::Escape, Fit::PrintAnyway}) {
        qsizetype jobsWhileAsked = -1;
        MessageAnswerer answer(fit, {}, [&] { jobsWhileAsked = ServerJobs().size(); });
        QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
        QCOMPARE(answer.asked, 1);
        QCOMPARE(jobsWhileAsked, jobsBefore);
        const QStringList lines = answer.question.split('\n');
        QVERIFY2(lines.first().startsWith("Страница не помещается в область печати принтера: на листе "),
                 qPrintable(lines.first()));
        CheckEdgeLine(lines, kRightEdge, right, lo, hi);
        CheckEdgeLine(lines, kBottomEdge, QString(), 0, 0);
        QCOMPARE(lines.last(), kQuestionEnd);
        const bool printed = fit == Fit::PrintAnyway;
        QCOMPARE(answer.seen, printed ? 1 : 0);
        QCOMPARE(ServerJobs().size(), jobsBefore + (printed ? 1 : 0));
    }
}

// The user's own options for the default printer reach the job as the server keeps it,
// over the server's defaults, and those that would change the page are given their
// values that leave it as it is. with-cups.sh set, as the user: copies=2,
// sides=two-sided-long-edge, print-color-mode=monochrome, number-up=4, fit-to-page=true,
// page-set=even, mirror=true; as the queue's default on the server:
// orientation-requested=4 (landscape).
void TestPreview::usersOptionsReachTheJob() {
    if (qEnvironmentVariable("BRIVNA_CUPS_USERS_OPTIONS").isEmpty())
        QSKIP("runs under with-cups.sh with the user's options");
    QCOMPARE(qEnvironmentVariable("BRIVNA_CUPS_USERS_OPTIONS"),
             QString("copies=2 sides=two-sided-long-edge print-color-mode=monochrome number-up=4 fit-to-page=true "
                     "page-set=even mirror=true"));
    QCOMPARE(qEnvironmentVariable("BRIVNA_CUPS_SERVER_OPTIONS"), QString("orientation-requested=4"));
    const qsizetype jobsBefore = ServerJobs().size();
    ShowPreview();
    QVERIFY(QTest::qWaitForWindowExposed(&printVied()));
    QList<Placed> page = PupilsPage();
    page.removeIf([](const Placed& p) { return p.k > 19; });  // inside A4's printable area
    SetPage(page);
    MessageAnswerer answer;
    QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
    QCOMPARE(answer.asked, 0);
    QCOMPARE(answer.text, QString("На принтер отправлена печат"));
    const QList<QMap<QString, QString>> jobs = ServerJobs();
    QCOMPARE(jobs.size(), jobsBefore + 1);
    const QMap<QString, QString>& job = jobs.last();
    const QList<std::pair<QString, QString>> expected{
        {"copies", "2"},
        {"sides", "two-sided-long-edge"},
        {"print-color-mode", "monochrome"},
        {"number-up", "1"},
        {"fit-to-page", "false"},
        {"page-set", "all"},
        {"mirror", "false"},
        {"orientation-requested", "portrait"},
        {"job-name", "Brivna"},
    };
    for (const auto& [name, value] : expected)
        QVERIFY2(job.value(name) == value, qPrintable(QString("%1 = %2").arg(name, job.value(name, "(none)"))));
    // The user chose no paper: the job names none, and the queue's own A4 is the paper.
    QVERIFY2(!job.contains("media"), qPrintable(job.value("media")));
}

// A print server that takes the job and then never answers the page (the proxy
// withholds its Send-Document): after the hand-over's limit, here 2 s, the user is told
// it stopped answering in the middle and that the job was cancelled, and the server keeps
// the job cancelled, without its page.
void TestPreview::cutHandOverIsCancelled() {
    if (qEnvironmentVariable("BRIVNA_CUPS_STATE") != "running")
        QSKIP("runs under with-cups.sh");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString proxyPath = dir.filePath("cups.sock");
    WithholdingProxy proxy(proxyPath, qgetenv("BRIVNA_CUPS_SOCKET"));
    QVERIFY(proxy.listening());
    const PrintServerSetting throughProxy(QFile::encodeName(proxyPath));
    CupsLimits limits;
    limits.handOver = std::chrono::seconds(2);
    SetDestinationSource([limits] { return DefaultPrinter(limits); });
    const QList<QMap<QString, QString>> jobsBefore = ServerJobs();

    PrintWait wait;
    // The right-hand column passes the queue's A4: printed anyway.
    ExpectPrintWarning("перестала отвечать", "Система печати не отвечает:", &wait, {}, Fit::PrintAnyway);
    QCOMPARE(proxy.withheld(), 1);
    // 2 s for the hand-over, the cancel at once, 1 s of grace at most.
    QVERIFY2(wait.ms < 8000, qPrintable(QString::number(wait.ms)));

    const QList<QMap<QString, QString>> jobs = ServerJobs();
    QCOMPARE(jobs.size(), jobsBefore.size() + 1);
    // The one job the print made; of a cancelled job without a document the server may
    // keep little more than its number and state.
    const QMap<QString, QString>& job = jobs.last();
    QCOMPARE(job.value("job-state"), QString("canceled"));
    const QString id = job.value("job-id");
    QCOMPARE(wait.text, QString("Страница не напечатана. Система печати перестала отвечать, пока ей передавалась "
                                "страница. Задание %1 на принтере «%2» отменено. Проверьте, работает ли служба печати "
                                "(CUPS), и напечатайте страницу ещё раз.")
                            .arg(id, qEnvironmentVariable("BRIVNA_CUPS_QUEUE")));
    // The server keeps each document it was given as d<job>-<document>.
    const QDir spool(qEnvironmentVariable("BRIVNA_CUPS_SPOOL"));
    QVERIFY(spool.entryList({QString("d%1-*").arg(id.toInt(), 5, 10, QChar('0'))}, QDir::Files).isEmpty());
}

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
