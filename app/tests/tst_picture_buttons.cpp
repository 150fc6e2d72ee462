// The picture buttons of the main, preview and settings windows as a user meets them:
// each window's buttons, built from its table, on a window of a real X server under
// openbox, and the real pointer moved and its buttons pressed through the server's test
// extension (xdotool). The pictures a button shows are read from the button itself.

#include "app/MainButtons.h"
#include "common/HoverPictureSwap.h"
#include "common/ScreenTwips.h"
#include "preview/PreviewButtons.h"
#include "settings/SettingsButtons.h"
#include "tests/support/RowBound.h"
#include "tests/support/XSession.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include <chrono>
#include <memory>

using testsupport::XSession;

using common::HoverPictureSwap;
using common::PictureButton;

namespace {

// A bare window with one window's picture buttons and the controls that matter to the
// pointer rule: on the main window the disabled box Text4 and the caption Label1, on the
// preview window a field Label5. Label1 and Label5 track the mouse so that their moves
// reach the window, which must still not take them for background moves.
struct TestWindow {
    std::unique_ptr<QWidget> window;
    HoverPictureSwap* swap = nullptr;
    QPoint background;  // a point of the bare background, in window pixels
};

QWidget* AddLabel(QWidget* window, const char* name, QRect twips) {
    auto* label = new QLabel(QStringLiteral("X"), window);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(common::ScreenRect(window, twips.x(), twips.y(), twips.width(), twips.height()));
    label->setMouseTracking(true);
    return label;
}

TestWindow BuildWindow(const QString& kind) {
    TestWindow t;
    t.window = std::make_unique<QWidget>();
    QWidget* w = t.window.get();
    if (kind == "main") {
        w->setFixedSize(common::ScreenSize(w, 13950, 9450));
        t.swap = new HoverPictureSwap(w, app::kMainButtons, app::kMainBackgroundResetSet);
        auto* text4 = new QLineEdit(w);
        text4->setObjectName(QString::fromLatin1(app::kMainBackgroundControl));
        text4->setGeometry(common::ScreenRect(w, 120, 1200, 8775, 285));
        text4->setEnabled(false);
        t.swap->addBackgroundControl(text4);
        AddLabel(w, "Label1", QRect(120, 720, 1695, 255));
        t.background = common::ScreenRect(w, 6000, 5000, 0, 0).topLeft();
    } else if (kind == "preview") {
        w->setFixedSize(common::ScreenSize(w, 11895, 8550));
        t.swap = new HoverPictureSwap(w, preview::kPreviewButtons, preview::kPreviewBackgroundResetSet);
        AddLabel(w, "Label5", QRect(3000, 3000, 3000, 300));
        t.background = common::ScreenRect(w, 6000, 6000, 0, 0).topLeft();
    } else {
        w->setFixedSize(common::ScreenSize(w, 12150, 4575));
        t.swap = new HoverPictureSwap(w, settings::kSettingsButtons, settings::kSettingsBackgroundResetSet);
        t.background = common::ScreenRect(w, 3000, 3000, 0, 0).topLeft();
    }
    w->show();
    return t;
}

// What of the pointer has reached the application's windows: the place of the last move
// in its window, and the presses and releases so far.
class PointerEvents : public QObject {
public:
    PointerEvents() { qApp->installEventFilter(this); }

    QPoint lastMove;
    int presses = 0;  // a double click's second press included
    int releases = 0;
    int doubleClicks = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Each event reaches the window first, then the widget under the pointer.
        if (!watched->isWindowType())
            return false;
        switch (event->type()) {
            case QEvent::MouseMove:
                lastMove = static_cast<QMouseEvent*>(event)->position().toPoint();
                break;
            case QEvent::MouseButtonPress:
                ++presses;
                break;
            case QEvent::MouseButtonRelease:
                ++releases;
                break;
            case QEvent::MouseButtonDblClick:
                ++doubleClicks;
                break;
            default:
                break;
        }
        return false;
    }
};

// A point of the target, nudged a pixel each time: Qt passes on no move to the point of
// the move before, also where the pointer has left its windows in between.
QPoint Fresh(QPoint p) {
    static int nudge = 0;
    nudge = (nudge + 1) % 3;
    return p + QPoint(nudge, 0);
}

// "N" or "H" for each button in table order: which picture of its store it shows.
QString Looks(const HoverPictureSwap& swap) {
    QString looks;
    for (int i = 0; i < swap.count(); ++i) {
        const qint64 key = swap.button(i)->pixmap().cacheKey();
        if (key == swap.store().normal[static_cast<std::size_t>(i)].cacheKey())
            looks += 'N';
        else if (key == swap.store().hover[static_cast<std::size_t>(i)].cacheKey())
            looks += 'H';
        else
            looks += '?';
    }
    return looks;
}

// The real pointer over a test window; each action is waited for until the application
// has taken it. False, with the reason in the log, when it never arrives.
class Pointer {
public:
    Pointer(const XSession& x, const PointerEvents& events, const QWidget& window)
        : mX(x), mEvents(events), mId(QString::number(window.winId())) {}

    bool moveTo(QPoint inWindow) {
        if (!mX.movePointer(mId, inWindow))
            return false;
        return arrived([&] { return mEvents.lastMove == inWindow; },
                       QStringLiteral("a move to %1,%2").arg(inWindow.x()).arg(inWindow.y()));
    }
    bool press(int button = 1) {
        const int before = mEvents.presses;
        mX.pressButton(button);
        mHeld = button;
        return arrived([&] { return mEvents.presses > before; }, QStringLiteral("a press"));
    }
    bool release() {  // of the button pressed last
        const int before = mEvents.releases;
        mX.releaseButton(mHeld);
        mHeld = 0;
        return arrived([&] { return mEvents.releases > before; }, QStringLiteral("a release"));
    }
    // Two clicks, and whether Qt took them for a double click: on a machine busy enough
    // they may come too far apart.
    bool doubleClick(QPoint inWindow, bool* wasDouble) {
        const int before = mEvents.releases;
        const int doubleBefore = mEvents.doubleClicks;
        if (!mX.doubleClick(mId, inWindow) ||
            !arrived([&] { return mEvents.releases >= before + 2; }, QStringLiteral("the double click")))
            return false;
        *wasDouble = mEvents.doubleClicks > doubleBefore;
        return true;
    }
    // A button left down by a failed row, let go so that it does not hold the next one.
    ~Pointer() {
        if (mHeld)
            mX.releaseButton(mHeld);
    }

private:
    bool arrived(const std::function<bool()>& taken, const QString& what) const {
        if (QTest::qWaitFor(taken, testsupport::kScreenTimeoutMs))
            return true;
        qWarning().noquote() << what << "never reached the window" << mId << mX.describeScreen();
        return false;
    }

    const XSession& mX;
    const PointerEvents& mEvents;
    const QString mId;
    int mHeld = 0;
};

}  // namespace

class TestPictureButtons : public QObject {
    Q_OBJECT

public:
    explicit TestPictureButtons(const XSession& x) : mX(x), mBound(std::chrono::seconds(BRIVNA_ROW_SECONDS)) {}

private:
    // Until the window shows where the window manager has put it.
    bool showWindow(TestWindow& t) {
        mEvents.lastMove = QPoint(-1, -1);
        return QTest::qWaitForWindowExposed(t.window.get()) && mX.waitForManaged(QString::number(t.window->winId()));
    }

    const XSession& mX;
    testsupport::RowBound mBound;
    PointerEvents mEvents;

private slots:
    void init() {
        // Away from where the row's window will come up, so that nothing but the row's own
        // steps moves over it.
        mX.movePointerAway();
        mBound.start(&mX);
    }
    void cleanup() { mBound.stop(); }

    void resetSets_data();
    void resetSets();
    void buttonsFromTable();
    void clicks_data();
    void clicks();
};

void TestPictureButtons::resetSets_data() {
    QTest::addColumn<QString>("window");
    // Space-separated steps: a control's name moves the pointer over it, "bg" over the bare
    // background, "press:X" presses the left button on X, "drag:X" moves over X with it held.
    QTest::addColumn<QString>("steps");
    // After the steps, for each button in table order, N (normal) or H (hover).
    // Main window order: Image1, Image23, Image7, Image17, Image8.
    QTest::addColumn<QString>("looks");

    QTest::newRow("main: design pictures") << "main"
                                           << ""
                                           << "NNNNN";
    QTest::newRow("main: over FormatAndPreview") << "main"
                                                 << "Image1"
                                                 << "HNNNN";
    QTest::newRow("main: over OpenData") << "main"
                                         << "Image23"
                                         << "NHNNN";
    QTest::newRow("main: over Preview") << "main"
                                        << "Image7"
                                        << "NNHNN";
    QTest::newRow("main: over Settings") << "main"
                                         << "Image17"
                                         << "NNNHN";
    QTest::newRow("main: over Help") << "main"
                                     << "Image8"
                                     << "NNNNH";
    QTest::newRow("main: FormatAndPreview, then OpenData") << "main"
                                                           << "Image1 Image23"
                                                           << "NHNNN";
    QTest::newRow("main: OpenData, then FormatAndPreview") << "main"
                                                           << "Image23 Image1"
                                                           << "HNNNN";
    QTest::newRow("main: Preview keeps its hover over the background") << "main"
                                                                       << "Image7 bg"
                                                                       << "NNHNN";
    QTest::newRow("main: Help keeps its hover over the background") << "main"
                                                                    << "Image8 bg"
                                                                    << "NNNNH";
    QTest::newRow("main: background resets the other three") << "main"
                                                             << "Image1 Image7 Image8 bg"
                                                             << "NNNNH";
    QTest::newRow("main: Settings reset by the background") << "main"
                                                            << "Image17 bg"
                                                            << "NNNNN";
    QTest::newRow("main: Preview leaves FormatAndPreview") << "main"
                                                           << "Image1 Image7"
                                                           << "HNHNN";
    QTest::newRow("main: Help leaves OpenData") << "main"
                                                << "Image23 Image8"
                                                << "NHNNH";
    QTest::newRow("main: Preview, then Help") << "main"
                                              << "Image7 Image8"
                                              << "NNNNH";
    QTest::newRow("main: Help, then Preview") << "main"
                                              << "Image8 Image7"
                                              << "NNHNN";
    QTest::newRow("main: Settings resets all four") << "main"
                                                    << "Image1 Image7 Image17"
                                                    << "NNNHN";
    QTest::newRow("main: Settings resets Help and OpenData") << "main"
                                                             << "Image23 Image8 Image17"
                                                             << "NNNHN";
    QTest::newRow("main: every button resets Settings, FormatAndPreview") << "main"
                                                                          << "Image17 Image1"
                                                                          << "HNNNN";
    QTest::newRow("main: every button resets Settings, OpenData") << "main"
                                                                  << "Image17 Image23"
                                                                  << "NHNNN";
    QTest::newRow("main: every button resets Settings, Preview") << "main"
                                                                 << "Image17 Image7"
                                                                 << "NNHNN";
    QTest::newRow("main: every button resets Settings, Help") << "main"
                                                              << "Image17 Image8"
                                                              << "NNNNH";
    QTest::newRow("main: disabled Text4 is background") << "main"
                                                        << "Image1 Image7 Text4"
                                                        << "NNHNN";
    QTest::newRow("main: Text4 resets Settings") << "main"
                                                 << "Image17 Text4"
                                                 << "NNNNN";
    QTest::newRow("main: an ordinary control is not background") << "main"
                                                                 << "Image1 Label1"
                                                                 << "HNNNN";
    QTest::newRow("main: press shows normal") << "main"
                                              << "Image7 press:Image7"
                                              << "NNNNN";
    QTest::newRow("main: press touches only its button") << "main"
                                                         << "Image1 Image7 press:Image7"
                                                         << "HNNNN";
    QTest::newRow("main: the next move shows hover again") << "main"
                                                           << "Image7 press:Image7 Image7"
                                                           << "NNHNN";
    QTest::newRow("main: a move with the button held shows hover too") << "main"
                                                                       << "Image17 press:Image17 drag:Image17"
                                                                       << "NNNHN";
    QTest::newRow("main: press on a normal button") << "main"
                                                    << "press:Image8"
                                                    << "NNNNN";

    // Preview window order: Image1 (print), Image2 (format).
    QTest::newRow("preview: over Print") << "preview"
                                         << "Image1"
                                         << "HN";
    QTest::newRow("preview: Print, then Format") << "preview"
                                                 << "Image1 Image2"
                                                 << "NH";
    QTest::newRow("preview: Format, then Print") << "preview"
                                                 << "Image2 Image1"
                                                 << "HN";
    QTest::newRow("preview: background resets both") << "preview"
                                                     << "Image2 bg"
                                                     << "NN";
    QTest::newRow("preview: a field is not background") << "preview"
                                                        << "Image1 Label5"
                                                        << "HN";
    QTest::newRow("preview: press, then move again") << "preview"
                                                     << "Image1 press:Image1"
                                                     << "NN";
    QTest::newRow("preview: move after press") << "preview"
                                               << "Image1 press:Image1 Image1"
                                               << "HN";

    QTest::newRow("settings: over Install") << "settings"
                                            << "Image1"
                                            << "H";
    QTest::newRow("settings: background keeps the hover") << "settings"
                                                          << "Image1 bg"
                                                          << "H";
    QTest::newRow("settings: press") << "settings"
                                     << "Image1 press:Image1"
                                     << "N";
}

void TestPictureButtons::resetSets() {
    QFETCH(QString, window);
    QFETCH(QString, steps);
    QFETCH(QString, looks);

    TestWindow t = BuildWindow(window);
    QVERIFY(showWindow(t));
    Pointer pointer(mX, mEvents, *t.window);
    const QWidget* over = nullptr;  // the control the pointer was last moved over
    const auto moveOver = [&](QWidget* target) {
        over = target;
        return pointer.moveTo(Fresh(target ? target->mapTo(t.window.get(), target->rect().center()) : t.background));
    };
    for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) {
        const QString name = step.section(':', -1);
        QWidget* target = name == "bg" ? nullptr : t.window->findChild<QWidget*>(name);
        QVERIFY2(name == "bg" || target, qPrintable("no control " + name));
        if (step.startsWith("press:")) {
            // Where the pointer is not over the button yet, the user moves it there first.
            // The release that follows must change nothing.
            if (over != target)
                QVERIFY(moveOver(target));
            QVERIFY(pointer.press());
            QVERIFY(pointer.release());
        } else if (step.startsWith("drag:")) {
            if (over != target)
                QVERIFY(moveOver(target));
            QVERIFY(pointer.press());
            QVERIFY(moveOver(target));
            QVERIFY(pointer.release());
        } else {
            QVERIFY(moveOver(target));
        }
    }
    QCOMPARE(Looks(*t.swap), looks);
}

void TestPictureButtons::buttonsFromTable() {
    TestWindow t = BuildWindow("main");
    QVERIFY(showWindow(t));
    QCOMPARE(t.window->logicalDpiX(), 96);
    auto* preview = t.window->findChild<PictureButton*>("Image7");
    QVERIFY(preview);
    QCOMPARE(preview->geometry(), QRect(808, 8, 35, 35));  // 12120, 120 twips
    QCOMPARE(preview->toolTip(), QStringLiteral("Предварительный просмотр"));
    auto* openData = t.window->findChild<PictureButton*>("Image23");
    QVERIFY(openData);
    QCOMPARE(openData->geometry(), QRect(600, 72, 35, 35));
    QVERIFY(openData->toolTip().isEmpty());
    QCOMPARE(openData->pixmap().size(), QSize(35, 35));
}

void TestPictureButtons::clicks_data() {
    QTest::addColumn<int>("button");  // of the preview window's
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("clicks");
    QTest::newRow("left press and release") << preview::kPrintButton << "click" << 1;
    QTest::newRow("released outside") << preview::kPrintButton << "outside" << 0;
    QTest::newRow("right button") << preview::kPrintButton << "right" << 0;
    QTest::newRow("double click gives one click") << preview::kPrintButton << "double" << 1;
    // Pressed on the background and let go over the button.
    QTest::newRow("release without a press") << preview::kPrintButton << "release" << 0;
    // A button that shows a window clicks again, so that the window comes back on top.
    QTest::newRow("double click on the format button gives two") << preview::kFormatButton << "double" << 2;
}

void TestPictureButtons::clicks() {
    QFETCH(int, button);
    QFETCH(QString, gesture);
    QFETCH(int, clicks);
    TestWindow t = BuildWindow("preview");
    QVERIFY(showWindow(t));
    PictureButton* target = t.swap->button(button);
    const QPoint centre = Fresh(target->geometry().center());
    QSignalSpy spy(target, &PictureButton::clicked);
    Pointer pointer(mX, mEvents, *t.window);
    if (gesture == "double") {
        bool wasDouble = false;
        for (int attempt = 0; attempt < 3 && !wasDouble; ++attempt) {
            spy.clear();
            QVERIFY(pointer.doubleClick(Fresh(centre), &wasDouble));
        }
        QVERIFY2(wasDouble, "three times the two clicks came too far apart for a double click");
    } else if (gesture == "release") {
        QVERIFY(pointer.moveTo(Fresh(t.background)));
        QVERIFY(pointer.press());
        QVERIFY(pointer.moveTo(centre));
        QVERIFY(pointer.release());
    } else {
        QVERIFY(pointer.moveTo(centre));
        QVERIFY(pointer.press(gesture == "right" ? 3 : 1));
        if (gesture == "outside")
            QVERIFY(pointer.moveTo(QPoint(200, 200)));
        QVERIFY(pointer.release());
    }
    QCOMPARE(spy.count(), clicks);
}

// The X session comes first: the application connects to its server when it is made.
int main(int argc, char* argv[]) {
    XSession x;
    if (!x.ready())
        return 1;  // the reason is in the log
    qputenv("DISPLAY", x.display().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    TestPictureButtons test(x);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_picture_buttons.moc"
