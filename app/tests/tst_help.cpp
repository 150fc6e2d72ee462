/*
 * Checks the help window against its fixed design at 96 dpi: size, window flags, colour, the
 * frame, and eight labels with their places and fonts. It also checks that app::help keeps at most
 * one live window. ShowHelp shows that window, closing it destroys it, and a call between the
 * close and Qt's deferred deletion builds a new hidden window from the design instead of handing
 * back the one that is going away.
 */
#include "app/Help.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QtTest>

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void design();
    void labels_data();
    void labels();
    void oneWindowAtATime();
    void touchBetweenCloseAndDeletion();
};

namespace {

// Counts Help windows whether they are shown or hidden, so a hidden window built between a close
// and its deletion still counts.
int HelpWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<app::Help*>(w))
            ++n;
    return n;
}

}  // namespace

void TestHelp::design() {
    app::Help* help = app::help();
    QVERIFY(help);
    // Every size and place below is in pixels at 96 dpi, so this check fails first if the display
    // reports another resolution.
    QCOMPARE(help->logicalDpiX(), 96);
    QCOMPARE(help->windowTitle(), QStringLiteral("Системные требования и авторское право"));
    QCOMPARE(help->size(), QSize(433, 198));  // 6495 x 2970 twips at 96 dpi
    // Equal minimum and maximum sizes fix the window so the user cannot resize it.
    QCOMPARE(help->minimumSize(), help->maximumSize());
    QVERIFY(help->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(help->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(help->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!help->windowIcon().isNull());
    QCOMPARE(help->palette().color(QPalette::Window), QColor(200, 227, 251));
    QVERIFY(!help->isVisible());  // created hidden until shown
    // One pixel of slack allows for rounding when the window and the screen differ in size by an
    // odd number.
    const QPoint offCentre = help->geometry().center() - help->screen()->availableGeometry().center();
    QVERIFY2(offCentre.manhattanLength() <= 1, "not centred on the screen");

    auto* frame = help->findChild<QGroupBox*>("Frame1");
    QVERIFY(frame);
    QCOMPARE(frame->title(), QStringLiteral("Системные требования"));
    QCOMPARE(frame->geometry(), QRect(8, 8, 417, 153));
    QCOMPARE(frame->font().pointSizeF(), 11.25);
    QVERIFY(frame->font().bold());
    // Closing destroys the window, so the next test that calls help gets one built fresh.
    help->close();
}

void TestHelp::labels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("place");  // within the frame, pixels at 96 dpi
    QTest::newRow("Label1") << "Label1"
                            << "Операционные системы:" << QRect(16, 24, 161, 17);
    QTest::newRow("Label2") << "Label2"
                            << "WIN XP, WIN7, WIN8, WIN10" << QRect(184, 24, 177, 17);
    QTest::newRow("Label3") << "Label3"
                            << "Оперативная память:" << QRect(16, 48, 145, 17);
    QTest::newRow("Label4") << "Label4"
                            << "512 МБ" << QRect(184, 48, 97, 17);
    QTest::newRow("Label5") << "Label5"
                            << "Дисковое пространство:" << QRect(16, 72, 145, 17);
    QTest::newRow("Label6") << "Label6"
                            << "100 МБ" << QRect(184, 72, 97, 17);
    QTest::newRow("Label7") << "Label7"
                            << "Программное обеспечение:" << QRect(16, 96, 153, 17);
    QTest::newRow("Label8") << "Label8"
                            << "Для правильной работы программы требуется Microsoft Excell" << QRect(184, 96, 225, 33);
}

void TestHelp::labels() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, place);
    app::Help* help = app::help();
    auto* label = help->findChild<QLabel*>(name);
    QVERIFY(label);
    QCOMPARE(label->parentWidget()->objectName(), QStringLiteral("Frame1"));
    QCOMPARE(label->text(), text);
    // Place and height as designed; the width grows if the face renders the text wider.
    QCOMPARE(label->pos(), place.topLeft());
    QCOMPARE(label->height(), place.height());
    // The width may only grow beyond the design, never shrink, so text in a wider face is not cut
    // off.
    QVERIFY(label->width() >= place.width());
    if (!label->wordWrap())
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
    // 417 is the frame's width from the design check, so every label ends inside it.
    QVERIFY(label->geometry().right() < 417);  // inside the frame
    // Labels in the left column start at x 16 and must end before the right column starts at x
    // 184.
    if (place.x() == 16)
        QVERIFY(label->geometry().right() < 184);  // clear of the right column
    QCOMPARE(label->font().family(), QStringLiteral("Times New Roman"));
    QCOMPARE(label->font().pointSizeF(), 9.75);
    QVERIFY(label->font().bold());
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    QVERIFY(!label->autoFillBackground());
    // The long value needs its two lines.
    if (name == "Label8")
        QVERIFY(label->wordWrap() && label->heightForWidth(place.width()) > 17);
    help->close();
}

void TestHelp::oneWindowAtATime() {
    app::ShowHelp();
    QPointer<app::Help> first = app::help();
    QVERIFY(first && first->isVisible());
    app::ShowHelp();
    QCOMPARE(app::help(), first.data());
    QCOMPARE(HelpWindows(), 1);

    // Closing destroys it; the next call builds a fresh one from its design.
    first->close();
    // QTRY_VERIFY keeps the event loop turning until the deferred deletion has run or the default
    // timeout has passed.
    QTRY_VERIFY(first.isNull());
    QCOMPARE(HelpWindows(), 0);
    app::ShowHelp();
    QVERIFY(app::help() && app::help()->isVisible());
    QCOMPARE(HelpWindows(), 1);
    app::help()->close();
}

// Qt deletes a closed window only when the event loop comes round again; a touch before
// that already builds a new window, hidden and from its design.
void TestHelp::touchBetweenCloseAndDeletion() {
    app::ShowHelp();
    QPointer<app::Help> closed = app::help();
    auto* label = closed->findChild<QLabel*>("Label4");
    QVERIFY(label);
    // This marks the old window, so a new window that shows "512 МБ" proves it was built from the
    // design and not reused.
    label->setText("1 ГБ");
    closed->close();
    QVERIFY(!closed.isNull());

    // The closed window still exists but is going away, so help must build another window instead
    // of returning it.
    app::Help* fresh = app::help();
    QVERIFY(fresh != closed.data());
    QVERIFY(fresh->isHidden());
    QCOMPARE(fresh->findChild<QLabel*>("Label4")->text(), QString("512 МБ"));
    // After the flush the old window is gone, and help keeps returning the new window rather than
    // building a third.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(closed.isNull());
    QCOMPARE(app::help(), fresh);
    QCOMPARE(HelpWindows(), 1);
    fresh->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(HelpWindows(), 0);
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
