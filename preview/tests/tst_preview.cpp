#include "preview/Korrect.h"
#include "preview/PrintVied.h"

#include "common/FieldTable.h"
#include "common/Twips.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

using namespace preview;

namespace {

// Every position slot of the store set from the design of the field table.
void FillStoreFromDesign()
{
    for (const common::FieldSpec& f : common::kFields) {
        korrect().setText(f.ySlot, QString::number(f.top));
        korrect().setText(f.xSlot, QString::number(f.left));
    }
}

void DestroyPreview()
{
    if (printViedExists())
        printVied().close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

class TestPreview : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        DestroyPreview();
        FillStoreFromDesign();
    }
    void cleanup() { DestroyPreview(); }

    void parseTwips_data();
    void parseTwips();
    void placementFollowsTheStore();
    void slotWithoutNumberKeepsDesignValue();
};

void TestPreview::parseTwips_data()
{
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

void TestPreview::parseTwips()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, twips);
    const std::optional<double> parsed = common::ParseTwips(text);
    QCOMPARE(parsed.has_value(), isNumber);
    if (isNumber)
        QCOMPARE(*parsed, twips);
}

void TestPreview::placementFollowsTheStore()
{
    // A distinct position for each field, some outside the sliders' ranges.
    for (const common::FieldSpec& f : common::kFields) {
        korrect().setText(f.ySlot, QString::number(f.number * 7));
        korrect().setText(f.xSlot, QString::number(f.number * 300));
    }
    korrect().setText(71, "999");
    korrect().setText(72, "999");
    korrect().setText(75, "1\r\n2");
    PrintVied& w = printVied();
    QVERIFY(w.isHidden());
    for (const common::FieldSpec& f : common::kFields) {
        QCOMPARE(w.fieldTop(f.number), f.number * 7.0);
        QCOMPARE(w.fieldLeft(f.number), f.number * 300.0);
    }
    // The click box follows, at 15 twips to the pixel on a 96 dpi screen.
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    auto* label38 = w.findChild<QWidget*>("Label38");
    QVERIFY(label38);
    QCOMPARE(label38->pos(), QPoint(common::TwipsToPixels(38 * 300, dpi),
                                    common::TwipsToPixels(38 * 7, dpi)));
}

void TestPreview::slotWithoutNumberKeepsDesignValue()
{
    korrect().setText(common::Field(6).xSlot, "");
    korrect().setText(common::Field(6).ySlot, "abc");
    korrect().setText(common::Field(7).xSlot, "-200");
    PrintVied& w = printVied();
    QCOMPARE(w.fieldLeft(6), 2160.0);
    QCOMPARE(w.fieldTop(6), 2520.0);
    QCOMPARE(w.fieldLeft(7), -200.0);  // placed as stored, even off the sliders' range
}

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
