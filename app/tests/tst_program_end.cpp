// The end of the program with every window open: the windows go without running their
// close handlers, and without a crash, whichever drop-down lists have shown their popups.

#include "app/Brivna.h"
#include "app/ProgramEnd.h"
#include "common/Paths.h"
#include "text_format/Format.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>

class ProgramEndTest : public QObject {
    Q_OBJECT
private slots:
    // Freed memory filled at once, so that a window used after it was deleted fails here
    // every time, not only when its memory happens to be taken again.
    void initTestCase() { mallopt(M_PERTURB, 0x5a); }

    void everyWindowGoesWithoutItsCloseHandler() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Bazy")));
        for (const QString& name : QDir(QStringLiteral(LAID_DOWN_BAZY)).entryList(QDir::Files))
            QVERIFY(QFile::copy(QStringLiteral(LAID_DOWN_BAZY "/") + name, dir.filePath("Bazy/" + name)));
        common::SetProgramFolder(dir.path());
        QVERIFY(QDir::setCurrent(dir.path()));

        auto* brivna = new app::Brivna;
        QVERIFY(!brivna->LoadStoredLayout());
        brivna->show();
        text_format::OpenFormatWindow();
        // Each drop-down list's popup, a window of its own, made by showing it once.
        const QList<QComboBox*> boxes = [] {
            QList<QComboBox*> all;
            for (QWidget* window : QApplication::topLevelWidgets())
                all += window->findChildren<QComboBox*>();
            return all;
        }();
        QVERIFY(boxes.size() >= 10);  // the main window's pupil list, six signatories, three format boxes
        for (QComboBox* box : boxes) {
            box->showPopup();
            box->hidePopup();
        }
        QList<QPointer<QWidget>> windows;
        for (QWidget* window : QApplication::topLevelWidgets())
            windows << window;

        app::DestroyAllWindows();
        for (const QPointer<QWidget>& window : windows)
            QVERIFY(window.isNull());
        // No close handler ran: the text format and settings windows wrote nothing.
        QDir bazy(dir.filePath("Bazy"));
        QCOMPARE(bazy.entryList(QDir::Files), QStringList({"1.txt", "2.txt", "9.txt"}));
        for (const QString& name : bazy.entryList(QDir::Files)) {
            QFile laid(QStringLiteral(LAID_DOWN_BAZY "/") + name), now(bazy.filePath(name));
            QVERIFY(laid.open(QIODevice::ReadOnly) && now.open(QIODevice::ReadOnly));
            QCOMPARE(now.readAll(), laid.readAll());
        }
    }
};

QTEST_MAIN(ProgramEndTest)
#include "tst_program_end.moc"
