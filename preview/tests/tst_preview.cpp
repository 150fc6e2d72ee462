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
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>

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

// Answers the next modal message box: records it, runs whileOpen while it is up, then
// presses its OK button.
class MessageAnswerer {
public:
    explicit MessageAnswerer(std::function<void()> whileOpen = {}) : mWhileOpen(std::move(whileOpen)) {
        QObject::connect(&mTimer, &QTimer::timeout, [this] { poll(); });
        mTimer.start(10);
    }
    int seen = 0;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool appModal = false;

private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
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
    QTimer mTimer;
    std::function<void()> mWhileOpen;
};

// A printer that writes a PDF file: A4 with its origin 0.5 in from the paper's corner,
// as a printer's printable area would put it.
constexpr double kMarginPt = 36.0;

class PdfFile : public PrintDestination {
public:
    explicit PdfFile(QString path) : mPath(std::move(path)) {}
    std::variant<Paper, QString> paper() override {
        return Paper{{595.28, 841.89}, {kMarginPt, kMarginPt, kMarginPt, kMarginPt}};
    }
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
};

DestinationSource PdfPrinterSource(const QString& path) {
    return [path] { return std::make_shared<PdfFile>(path); };
}

// Twips to points.
double Pt(double twips) { return twips / common::kTwipsPerPoint; }

constexpr double kToleranceMm = 0.2;

void SetCaptions() {
    for (int k = 1; k <= common::kFieldCount; ++k)
        printVied().setCaption(k, QString("F%1").arg(k));
}

}  // namespace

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
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath("page.pdf");
    SetDestinationSource(PdfPrinterSource(pdf));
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
    MessageAnswerer answer([&] {
        whiteWhileOpen = PixelAt(w, 6000, 7000) == qRgb(255, 255, 255);
        for (const char* name : {"VScroll1", "HScroll1", "Text2", "Text3", "Image1", "Image2"})
            if (Child<QWidget>(name)->isVisible())
                shownWhileOpen << name;
    });
    QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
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
    const PdfPage page = ReadPdfWords(pdf);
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
    const QImage raster = RasterizePdf(pdf, dpi);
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
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath("page.pdf");
    SetDestinationSource(PdfPrinterSource(pdf));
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

    MessageAnswerer answer;
    QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
    QCOMPARE(answer.text, QString("На принтер отправлена печат"));
    // On paper 36 pt in from the corner, at 100 dpi: black ink in field 7's box, none red.
    const QImage paper = RasterizePdf(pdf, 100);
    QVERIFY(!paper.isNull());
    QVERIFY(!HasRedInk(paper));
    const QRect onPaper(50 + 2160 * 100 / 1440, 50 + 2880 * 100 / 1440, 3435 * 100 / 1440, 345 * 100 / 1440);
    QVERIFY(!InkBox(paper, onPaper).isEmpty());
    QVERIFY2(DarkestIn(paper, onPaper) < 60, qPrintable(QString::number(DarkestIn(paper, onPaper))));
}

void TestPreview::farOffStoredPositionPrintsAtTheSliderEnd() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath("page.pdf");
    SetDestinationSource(PdfPrinterSource(pdf));
    korrect().setText(73, "1234567890123456789012345678901");  // field 37 Y
    korrect().setText(74, "32212254345");                      // field 37 X
    ShowPreview();
    PrintVied& w = printVied();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    SetCaptions();
    MessageAnswerer answer;
    QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
    QCOMPARE(answer.seen, 1);
    const PdfPage page = ReadPdfWords(pdf);
    QVERIFY(!page.size.isEmpty());
    QCOMPARE(page.words.size(), 38);
    const QList<PdfWord> corner = WordsNamed(page, "F37");
    QCOMPARE(corner.size(), 1);
    QVERIFY(PtToMm(qAbs(corner[0].box.left() - (kMarginPt + 7.5 * 72))) < kToleranceMm);
    QVERIFY(PtToMm(qAbs(corner[0].box.top() - (kMarginPt + 5.625 * 72))) < kToleranceMm);
    QCOMPARE(korrect().text(74), QString("32212254345"));
}

void TestPreview::failedPrintSaysSoAndKeepsWorking() {
    SetDestinationSource(PdfPrinterSource("/nonexistent-folder/page.pdf"));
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
};

// The print button when nothing can be printed: the warning names the reason, nothing
// claims the page was sent, and the window has its working look again. whileBusy runs
// once while the print waits with the busy cursor.
void ExpectPrintWarning(const QString& reasonPart, const QString& notThis = QString(), PrintWait* wait = nullptr,
                        const std::function<void()>& whileBusy = {}) {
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
    MessageAnswerer answer;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
    seen.ms = clock.elapsed();
    probe.stop();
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
// give up, with short limits.
class Unanswering : public PrintDestination {
public:
    enum class Step { Paper, HandOver };
    explicit Unanswering(Step step) : mStep(step) {}
    std::variant<Paper, QString> paper() override {
        if (mStep == Step::Paper)
            return hang();
        return Paper{{595.28, 841.89}, {36, 36, 36, 36}};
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
    const QByteArray serverBefore = qgetenv("CUPS_SERVER");
    const auto restore = qScopeGuard([&] {
        if (serverBefore.isNull())
            qunsetenv("CUPS_SERVER");
        else
            qputenv("CUPS_SERVER", serverBefore);
    });
    qputenv("CUPS_SERVER", QFile::encodeName(server.fullServerName()));
    PrintWait wait;
    ExpectPrintWarning("Система печати не отвечает", "принтер по умолчанию", &wait);
    QVERIFY(wait.busyCursor);
    // Finding the printer may take 5 s, and 1 s more before the windows stop waiting.
    QVERIFY2(wait.ms < 8000, qPrintable(QString::number(wait.ms)));
}

// A destination that stops answering in either step: the windows come back within its
// limit (1 s for the paper, 2 s for the hand-over, 1 s of grace), the step is told to
// give up, and while the print waits a click or a close reaches no window.
void TestPreview::printThatTakesTooLongIsGivenUp_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("withinMs");
    QTest::newRow("finding the paper") << int(Unanswering::Step::Paper) << 3000;
    QTest::newRow("handing the page over") << int(Unanswering::Step::HandOver) << 4000;
}

void TestPreview::printThatTakesTooLongIsGivenUp() {
    QFETCH(int, step);
    QFETCH(int, withinMs);
    const auto destination = std::make_shared<Unanswering>(Unanswering::Step(step));
    SetDestinationSource([destination] { return destination; });
    ShowPreview();
    ClickField(9);
    bool clickedAndClosed = false;
    PrintWait wait;
    ExpectPrintWarning("Система печати не отвечает", QString(), &wait, [&] {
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
    ExpectPrintWarning(QString("Принтер «%1» не принял задание").arg(queue));
    QCOMPARE(Cups("cupsaccept", {queue}), 0);
    QCOMPARE(spool.entryList({"d*"}, QDir::Files), jobsBefore);  // no job was taken
}

// The queue's default paper as with-cups.sh sets it up, in points from the sheet's top
// left corner: the sheet, and the corners of its printable area.
struct QueuePaper {
    const char* name;
    QSizeF sheet;
    QRectF printable;
};
// clang-format off
const QueuePaper kQueuePapers[] = {
    {"A4",     {595, 842}, QRectF(QPointF(18, 842 - 818), QPointF(577, 842 - 24))},
    {"Letter", {612, 792}, QRectF(QPointF(18, 792 - 780), QPointF(594, 792 - 36))},
    {"A5",     {421, 595}, QRectF(QPointF(14, 595 - 581), QPointF(401, 595 - 30))},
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
    MessageAnswerer answer;
    QTest::mouseClick(Child<QLabel>("Image1"), Qt::LeftButton);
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
    MessageAnswerer answer;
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

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
