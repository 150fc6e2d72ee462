#include "app/MainButtons.h"
#include "common/HoverPictureSwap.h"
#include "common/ScreenTwips.h"
#include "preview/PreviewButtons.h"
#include "settings/SettingsButtons.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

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

// Qt drops a move to the very point the pointer is already at, so every move lands on a
// fresh point: the centre of the target, nudged a pixel each time.
QPoint Fresh(QPoint p) {
    static int nudge = 0;
    nudge = (nudge + 1) % 3;
    return p + QPoint(nudge, 0);
}

void MoveTo(QWidget* window, QWidget* target, QPoint at) { QTest::mouseMove(target ? target : window, Fresh(at)); }

// A button held down while the pointer moves: sent straight to the widget, as the widget
// that took the press would get it.
void DragOver(QWidget* target) {
    const QPoint at = Fresh(target->rect().center());
    QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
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

}  // namespace

class TestPictureButtons : public QObject {
    Q_OBJECT
private slots:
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
    QVERIFY(QTest::qWaitForWindowExposed(t.window.get()));
    for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) {
        const QString name = step.section(':', -1);
        QWidget* target = name == "bg" ? nullptr : t.window->findChild<QWidget*>(name);
        QVERIFY2(name == "bg" || target, qPrintable("no control " + name));
        if (step.startsWith("press:")) {
            // The release that follows must change nothing.
            QTest::mousePress(target, Qt::LeftButton);
            QTest::mouseRelease(target, Qt::LeftButton);
        } else if (step.startsWith("drag:")) {
            DragOver(target);
        } else {
            MoveTo(t.window.get(), target, target ? target->rect().center() : t.background);
        }
    }
    QCOMPARE(Looks(*t.swap), looks);
}

void TestPictureButtons::buttonsFromTable() {
    TestWindow t = BuildWindow("main");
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
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("clicks");
    QTest::newRow("left press and release") << "click" << 1;
    QTest::newRow("released outside") << "outside" << 0;
    QTest::newRow("right button") << "right" << 0;
    QTest::newRow("double click gives one click") << "double" << 1;
    QTest::newRow("release without a press") << "release" << 0;
}

void TestPictureButtons::clicks() {
    QFETCH(QString, gesture);
    QFETCH(int, clicks);
    TestWindow t = BuildWindow("preview");
    PictureButton* print = t.swap->button(preview::kPrintButton);
    QSignalSpy spy(print, &PictureButton::clicked);
    if (gesture == "click") {
        QTest::mouseClick(print, Qt::LeftButton);
    } else if (gesture == "outside") {
        QTest::mousePress(print, Qt::LeftButton);
        QTest::mouseRelease(print, Qt::LeftButton, {}, QPoint(200, 200));
    } else if (gesture == "right") {
        QTest::mouseClick(print, Qt::RightButton);
    } else if (gesture == "double") {
        QTest::mouseClick(print, Qt::LeftButton);
        QTest::mouseDClick(print, Qt::LeftButton);
        QTest::mouseRelease(print, Qt::LeftButton);
    } else {
        QTest::mouseRelease(print, Qt::LeftButton);
    }
    QCOMPARE(spy.count(), clicks);
}

QTEST_MAIN(TestPictureButtons)
#include "tst_picture_buttons.moc"
