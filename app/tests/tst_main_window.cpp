// The main window's buttons as the user meets them: each opens its one window.

#include "app/Brivna.h"
#include "app/Help.h"
#include "app/MainButtons.h"

#include "common/HoverPictureSwap.h"
#include "common/Paths.h"
#include "preview/PrintVied.h"
#include "settings/Nastroiki.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

int CountWindows(const char* className) {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits(className) && w->isVisible())
            ++n;
    return n;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir mFolder;
    std::unique_ptr<app::Brivna> mBrivna;

    void click(int button) { QTest::mouseClick(&mBrivna->pictureButton(button), Qt::LeftButton); }

private slots:
    void initTestCase() {
        common::SetProgramFolder(mFolder.path());
        QDir().mkpath(mFolder.filePath("Bazy"));
        for (const char* name : {"1.txt", "2.txt", "9.txt"})
            QFile::copy(QStringLiteral(LAID_DOWN_BAZY "/") + name, mFolder.filePath(QStringLiteral("Bazy/") + name));
        QDir::setCurrent(mFolder.path());
        mBrivna = std::make_unique<app::Brivna>();
        QVERIFY(!mBrivna->loadStoredLayout());
        mBrivna->show();
    }

    void secondClicksLeaveOneWindowOfEachKind_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("className");
        QTest::newRow("preview") << app::kPreviewButton << "preview::PrintVied";
        QTest::newRow("settings") << app::kSettingsButton << "settings::Nastroiki";
        QTest::newRow("help") << app::kHelpButton << "app::Help";
    }
    void secondClicksLeaveOneWindowOfEachKind() {
        QFETCH(int, button);
        QFETCH(QString, className);
        click(button);
        click(button);
        QCOMPARE(CountWindows(qPrintable(className)), 1);
    }

    void previewAfterTheUserClosedItComesBackEmpty() {
        preview::PrintVied& page = preview::printVied();
        page.setCaption(2, QStringLiteral("Ivanov"));
        page.setFieldFontSize(2, 15);
        QVERIFY(page.close());
        QVERIFY(!preview::printViedExists());
        click(app::kPreviewButton);
        QVERIFY(preview::printViedExists());
        preview::PrintVied& again = preview::printVied();
        QVERIFY(again.isVisible());
        for (int k = 1; k <= 38; ++k)
            QCOMPARE(again.caption(k), QString());
        QVERIFY(again.isFieldVisible(4));
        QVERIFY(again.isFieldVisible(37));
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
