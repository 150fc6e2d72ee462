// Text pasted into the settings window of the real program in a real X server, through
// the real clipboard (xclip) and ctrl+v: names as word processors give them (letters
// decomposed, their own hyphens, invisible marks) go in as the stored files hold them,
// and the close writes their KZ-1048 bytes; a character KZ-1048 lacks is refused, the
// box keeps its text, and a tool tip at the box says why, with no message box.

#include "tests/support/ProgramFolder.h"
#include "tests/support/RunningProgram.h"
#include "tests/support/WholeProgramTest.h"
#include "tests/support/XSession.h"

#include <QImage>
#include <QTest>
#include <QThread>

#include <chrono>
#include <memory>

using testsupport::ProgramFolder;
using testsupport::ReadBytes;
using testsupport::RunningProgram;
using testsupport::TwipsCentre;

namespace {

const QString kMainTitle = QStringLiteral("Brivna");
const QString kSettingsTitle = QStringLiteral("Настройки текста");

// Main window.
const QPoint kSettingsButton = TwipsCentre(12720, 120, 525, 525);
// Settings window: the boxes' design places and sizes in twips.
const QRect kText1(120, 600, 5775, 285);
const QRect kText2(120, 960, 5775, 285);
const QRect kText5(120, 3000, 2775, 285);
const QRect kCombo1(8280, 600, 3735, 315);   // Russian director
const QRect kCombo4(8280, 2280, 3735, 315);  // Kazakh director

QPoint CentreOf(const QRect& twips) { return TwipsCentre(twips.x(), twips.y(), twips.width(), twips.height()); }

// "Йолдасбеков" as a word processor may hand it over: И followed by the combining breve.
const QString kDecomposedName = QStringLiteral("И\u0306олдасбеков");

// What a close of the settings window writes where the boxes hold the laid-down values
// but for lines 1, 2, 11 and 14: each line's KZ-1048 bytes in hex.
const QList<QByteArray> kSettingsAfterPaste{
    "cce5eaf2e5ef2de3e8ecede0e7e8ff20b937",  // Мектеп-гимназия №7
    "c9eeebe4e0f1e1e5eaeee2",                // Йолдасбеков
    "",
    "",
    "352028eef2ebe8f7edee29",    // 5 (отлично)
    "342028f5eef0eef8ee29",      // 4 (хорошо)
    "332028f3e4eee2ebe5f2e229",  // 3 (удовлетв)
    "352028bfe7e4b3ea29",        // 5 (үздік)
    "342028e6e09df1fb29",        // 4 (жақсы)
    "3320289de0ede0bae0f229",    // 3 (қанағат)
    "c9eeebe4e0f1e1e5eaeee2",    // Йолдасбеков
    "",
    "",
    "8de0f1fbeceee2e02da3ebe8e5e2e020aa2e",  // Қасымова-Әлиева Ғ.
    "",
    "",
};

QByteArray HexLines(const QList<QByteArray>& hexLines) {
    QList<QByteArray> lines;
    for (const QByteArray& hex : hexLines)
        lines.append(QByteArray::fromHex(hex));
    return testsupport::StoredFile(lines);
}

// A window's place on the screen and its size, in pixels, as xwininfo gives them (xdotool
// counts the frame's offset of a managed window twice).
QRect GeometryOf(const testsupport::XSession& x, const QString& window) {
    QRect rect;
    for (const QString& line : x.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).split('\n')) {
        const QString field = line.trimmed().section(QLatin1Char(':'), 0, 0);
        const int value = line.section(QLatin1Char(':'), 1).trimmed().toInt();
        if (field == QLatin1String("Absolute upper-left X"))
            rect.moveLeft(value);
        else if (field == QLatin1String("Absolute upper-left Y"))
            rect.moveTop(value);
        else if (field == QLatin1String("Width"))
            rect.setWidth(value);
        else if (field == QLatin1String("Height"))
            rect.setHeight(value);
    }
    return rect;
}

// A tool tip window of the program on the screen now, or empty.
QString ShownToolTip(const testsupport::XSession& x, const RunningProgram& program) {
    for (const QString& id : program.windows())
        if (x.run(QStringLiteral("xprop"), {"-id", id, "_NET_WM_WINDOW_TYPE"})
                .contains(QLatin1String("_NET_WM_WINDOW_TYPE_TOOLTIP")))
            return id;
    return {};
}

// How many pixels of the picture are dark, as letters on a tool tip's light ground are.
int DarkPixels(const QImage& image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 96;
    return dark;
}

// The program started on the laid-down data folder, its settings window open, and the
// user at it.
class AtTheSettings {
public:
    explicit AtTheSettings(const testsupport::XSession& x)
        : mX(x), mFolder(QStringLiteral(BRIVNA_BINARY), QStringLiteral(LAID_DOWN_BAZY)) {
        if (!mFolder.ready())
            return;
        mProgram = std::make_unique<RunningProgram>(mX, mFolder);
        const QString main = mProgram->waitForWindow(kMainTitle);
        if (!main.isEmpty() && mProgram->click(main, kSettingsButton))
            mSettings = mProgram->waitForWindow(kSettingsTitle);
    }

    bool ready() const { return !mSettings.isEmpty(); }
    const ProgramFolder& folder() const { return mFolder; }
    const RunningProgram& program() const { return *mProgram; }
    const QString& window() const { return mSettings; }

    // Copies the text as another program would, clicks the box and presses the keys, each
    // step taken by the program before the next. The clicks come half a second apart, so
    // that two on one box make no double click.
    bool paste(const QString& text, const QRect& box, const QStringList& keys) const {
        return mX.offer(text.toUtf8()) && click(box) && mProgram->pressKeys(mSettings, keys) &&
               mProgram->waitUntilIdle();
    }

    // The box's whole text, copied with the keys.
    QString textOf(const QRect& box, const QString& expected) const {
        if (!mX.offer("<nothing copied>") || !click(box))
            return {};
        return mX.copiedText(mSettings, expected);
    }

    // Closes the settings window as with its close box; true once it has gone and written
    // its files without a word.
    bool closeSettings() const {
        return mProgram->requestClose(mSettings) && mProgram->waitUntilClosed(mSettings) && mProgram->waitUntilIdle() &&
               mProgram->windowNow(kSettingsTitle, RunningProgram::Dialog, true).isEmpty();
    }

    bool endProgram() const {
        const QString main = mProgram->windowNow(kMainTitle);
        return !main.isEmpty() && mProgram->requestClose(main) && mProgram->waitForEnd() == 0;
    }

private:
    bool click(const QRect& box) const {
        QThread::msleep(500);
        return mProgram->click(mSettings, CentreOf(box)) && mProgram->waitUntilIdle();
    }

    const testsupport::XSession& mX;
    ProgramFolder mFolder;
    std::unique_ptr<RunningProgram> mProgram;
    QString mSettings;
};

}  // namespace

class PastedTextTest : public testsupport::WholeProgramTest {
    Q_OBJECT

public:
    PastedTextTest() : WholeProgramTest(std::chrono::seconds(BRIVNA_ROW_SECONDS)) {}

private slots:
    void pastedNamesAreStoredAsShown() {
        const AtTheSettings user(*mX);
        QVERIFY2(user.ready(), "the settings window did not open");
        QVERIFY(user.paste(QStringLiteral("Мектеп\u2011гимназия\u200B №7"), kText1, {"ctrl+a", "ctrl+v"}));
        QVERIFY(user.paste(kDecomposedName, kText2, {"ctrl+a", "ctrl+v"}));
        QVERIFY(user.paste(kDecomposedName + QStringLiteral("\r\n"), kCombo1, {"ctrl+a", "ctrl+v"}));
        QVERIFY(user.paste(QStringLiteral("Қасымова\u2011\uFEFFӘлиева\u200B Ғ."), kCombo4, {"ctrl+a", "ctrl+v"}));
        QCOMPARE(user.textOf(kText2, QStringLiteral("Йолдасбеков")), QStringLiteral("Йолдасбеков"));

        QVERIFY2(user.closeSettings(), "the settings window's close failed or told something");
        QCOMPARE(ReadBytes(user.folder().bazy("9.txt")), HexLines(kSettingsAfterPaste));
        QCOMPARE(ReadBytes(user.folder().bazy("3.txt")), QByteArray::fromHex("c9eeebe4e0f1e1e5eaeee2") + "\r\n");
        QCOMPARE(ReadBytes(user.folder().bazy("6.txt")),
                 QByteArray::fromHex("8de0f1fbeceee2e02da3ebe8e5e2e020aa2e") + "\r\n");
        QVERIFY(user.endProgram());
    }

    void unstorableSignIsToldAtTheBox_data() {
        QTest::addColumn<QRect>("box");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("line");  // of the settings file
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("grade word box") << kText5 << QStringLiteral("5 (отлично)") << 5
                                        << QByteArray::fromHex("352028eef2ebe8f7edee29");
        QTest::newRow("director's box") << kCombo1 << QStringLiteral("Иванов И.И.") << 11
                                        << QByteArray::fromHex("c8e2e0edeee220c82ec82e");
    }
    void unstorableSignIsToldAtTheBox() {
        QFETCH(QRect, box);
        QFETCH(QString, kept);
        QFETCH(int, line);
        QFETCH(QByteArray, stored);
        const AtTheSettings user(*mX);
        QVERIFY2(user.ready(), "the settings window did not open");
        QVERIFY(user.paste(kept, box, {"ctrl+a", "ctrl+v"}));
        QVERIFY(mX->offer(QStringLiteral(" 5000 ₸").toUtf8()));
        QVERIFY(user.program().pressKeys(user.window(), {"End", "ctrl+v"}));

        QString tip;
        QVERIFY(mX->waitUntil([&] { return !(tip = ShownToolTip(*mX, user.program())).isEmpty(); },
                              QStringLiteral("a tool tip of the program")));
        // Just below the box, over its columns or, at the screen's right end, beside them;
        // two lines of text on the tip's light ground.
        const QRect settings = GeometryOf(*mX, user.window());
        const QRect at(settings.topLeft() + QPoint(testsupport::Px(box.x()), testsupport::Px(box.y())),
                       QSize(testsupport::Px(box.width()), testsupport::Px(box.height())));
        const QRect shown = GeometryOf(*mX, tip);
        QVERIFY2(shown.top() >= at.center().y() && shown.top() <= at.bottom() + 24 && shown.left() <= at.right() &&
                     shown.right() >= at.left() - 8,
                 qPrintable(QStringLiteral("the tip at %1,%2 %3x%4, the box at %5,%6 %7x%8")
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(shown.width())
                                .arg(shown.height())
                                .arg(at.x())
                                .arg(at.y())
                                .arg(at.width())
                                .arg(at.height())));
        QVERIFY2(shown.width() > 300 && shown.height() > 24, "the tip is too small for the message");
        const QImage picture = mX->grab(tip);
        QVERIFY2(!picture.isNull(), "no picture of the tip");
        QVERIFY2(DarkPixels(picture) > 200, "the tip shows no text");
        QVERIFY(user.program().windowNow(kSettingsTitle, RunningProgram::Dialog, true).isEmpty());

        QCOMPARE(user.textOf(box, kept), kept);
        QVERIFY2(user.closeSettings(), "the settings window's close failed or told something");
        QCOMPARE(testsupport::StoredLines(ReadBytes(user.folder().bazy("9.txt"))).value(line - 1), stored);
        QVERIFY(user.endProgram());
    }
};

QTEST_GUILESS_MAIN(PastedTextTest)
#include "tst_pasted_text.moc"
