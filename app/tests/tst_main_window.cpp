// The main window's buttons as the user meets them: each opens its one window.

#include "app/Brivna.h"
#include "app/Help.h"
#include "app/MainButtons.h"

#include "common/HoverPictureSwap.h"
#include "common/Paths.h"
#include "common/QtTranslation.h"
#include "preview/PrintVied.h"
#include "settings/Nastroiki.h"
#include "students/StudentPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

namespace {

// Set by main before the application object is made, as the program does.
bool gRussianLocale = false;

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
        QVERIFY(common::InstallQtTranslation());  // as the program does at start-up
        common::SetProgramFolder(mFolder.path());
        QDir().mkpath(mFolder.filePath("Bazy"));
        for (const char* name : {"1.txt", "2.txt", "9.txt"})
            QFile::copy(QStringLiteral(LAID_DOWN_BAZY "/") + name, mFolder.filePath(QStringLiteral("Bazy/") + name));
        QDir::setCurrent(mFolder.path());
        mBrivna = std::make_unique<app::Brivna>();
        QVERIFY(!mBrivna->LoadStoredLayout());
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
        QVERIFY(!preview::PrintViedExists());
        click(app::kPreviewButton);
        QVERIFY(preview::PrintViedExists());
        preview::PrintVied& again = preview::printVied();
        QVERIFY(again.isVisible());
        for (int k = 1; k <= 38; ++k)
            QCOMPARE(again.caption(k), QString());
        QVERIFY(again.isFieldVisible(4));
        QVERIFY(again.isFieldVisible(37));
    }

    // A wheel over the closed pupil list, on the box or its edit field, picks no pupil
    // and writes no caption; a pick from the list still fills the page.
    void wheelOverThePupilListPicksNothing() {
        auto* list = mBrivna->findChild<QComboBox*>("Combo1");
        QCOMPARE(list->count(), 2);  // the pupils of the sheet stored with the window
        list->setEditText(QString());
        for (QWidget* target : {static_cast<QWidget*>(list), static_cast<QWidget*>(list->lineEdit())}) {
            for (const int notch : {-120, -120, 120}) {
                const QPointF at(target->width() / 2.0, target->height() / 2.0);
                QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(target, &wheel);
            }
        }
        QCOMPARE(list->currentText(), QString());
        for (int k = 1; k <= 38; ++k)
            QCOMPARE(preview::printVied().caption(k), QString());
        QTest::keyClick(list->lineEdit(), Qt::Key_Down);
        QCOMPARE(list->currentText(), list->itemText(0));
        QCOMPARE(preview::printVied().caption(2) + " " + preview::printVied().caption(3), list->itemText(0));
    }

    // The open-file dialog speaks Russian, as the rest of the program, and writes the
    // files' sizes and dates as a Russian-speaking user reads them, whatever the locale
    // the program was started in (the test runs in the C locale).
    void openFileDialogInRussian() {
        QVERIFY2(gRussianLocale, "Qt had taken the system locale before main set it");
        const QDir tables(mFolder.filePath("tables"));
        QVERIFY(QDir().mkpath(tables.path()));
        const QDateTime modified(QDate(2026, 3, 5), QTime(9, 7));
        for (const auto& [name, size] : {std::pair{"small.xml", 512}, {"class.xml", 123456}, {"school.xml", 2500000}}) {
            QFile file(tables.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(QByteArray(size, 'x')) == size && file.flush());
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        QStringList buttons;
        QStringList labels;
        QString title;
        QStringList headings;
        QStringList rows;  // name | size | date, as the detail view shows them
        bool seen = false;
        QElapsedTimer waited;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (!seen) {
                seen = true;
                waited.start();
                title = dialog->windowTitle();
                for (QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
                    buttons << button->text();
                for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
                    labels << dialog->findChild<QLabel*>(name)->text();
                dialog->setDirectory(tables);  // as the user goes there
            }
            // The folder is read in the background: the rows come when it is read.
            const auto* view = dialog->findChild<QTreeView*>("treeView");
            const QAbstractItemModel* model = view->model();
            rows.clear();
            headings.clear();
            for (const int column : {0, 1, 3})
                headings << model->headerData(column, Qt::Horizontal).toString();
            for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
                QStringList cells;
                for (const int column : {0, 1, 3})
                    cells << model->index(row, column, view->rootIndex()).data().toString();
                rows << cells.join(" | ");
            }
            rows.sort();
            if (rows.size() == 3 || waited.elapsed() > 10000)
                dialog->reject();
        });
        poll.start(20);
        click(app::kOpenDataButton);
        QVERIFY(seen);
        QCOMPARE(title, QString("Открыть"));
        QCOMPARE(buttons, (QStringList{"&Открыть", "Отмена"}));
        QCOMPARE(labels, (QStringList{"Перейти к:", "&Имя файла:", "Типы файлов:"}));
        QCOMPARE(headings, (QStringList{"Имя", "Размер", "Дата изменения"}));
        QCOMPARE(rows,
                 (QStringList{"class.xml | 120,56 KiB | 05.03.2026 09:07", "school.xml | 2,38 MiB | 05.03.2026 09:07",
                              "small.xml | 512 байты | 05.03.2026 09:07"}));
    }

    // The menu of a text box: the pupil list's edit field.
    void textBoxMenuInRussian() {
        QLineEdit* edit = mBrivna->findChild<QComboBox*>("Combo1")->lineEdit();
        std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text().section(QLatin1Char('\t'), 0, 0);
        QCOMPARE(texts, (QStringList{"&Отменить действие", "&Повторить действие", "&Вырезать", "&Копировать",
                                     "В&ставить", "Удалить", "Выделить всё"}));
    }

    // A pick whose key no row has touches neither window; a pick that matches creates
    // both, hidden, with the new window's line 1 fields both shown.
    void aPickCreatesTheWindowsOnlyOnAMatch() {
        auto* list = mBrivna->findChild<QComboBox*>("Combo1");
        delete &preview::printVied();
        delete &settings::nastroiki();
        list->setEditText(QStringLiteral("nobody"));
        mBrivna->students().selectStudent();
        QVERIFY(!preview::PrintViedExists());
        QVERIFY(!settings::NastroikiExists());
        list->setCurrentIndex(0);
        emit list->activated(0);  // what a pick from the popup raises
        QVERIFY(preview::PrintViedExists());
        QVERIFY(settings::NastroikiExists());
        QVERIFY(!preview::printVied().isVisible());
        QVERIFY(!settings::nastroiki().isVisible());
        QVERIFY(preview::printVied().isFieldVisible(4));
        QVERIFY(preview::printVied().isFieldVisible(37));
        QCOMPARE(preview::printVied().caption(2) + " " + preview::printVied().caption(3), list->itemText(0));
    }

    // The settings boxes are read as they stand at each pick, unsaved edits included.
    void anUnsavedSettingsEditCountsAtTheNextPick() {
        auto* list = mBrivna->findChild<QComboBox*>("Combo1");
        settings::nastroiki().setValue(common::SettingsValue::DirectorRussian, QStringLiteral("new director"));
        settings::nastroiki().setValue(common::SettingsValue::OrgLine1Russian, QStringLiteral("typed school"));
        QVERIFY(preview::printVied().caption(33) != QStringLiteral("new director"));
        list->setCurrentIndex(0);
        emit list->activated(0);
        QCOMPARE(preview::printVied().caption(33), QStringLiteral("new director"));
        QCOMPARE(preview::printVied().caption(37), QStringLiteral("typed school"));
    }

    // The language boxes set the line 1 fields on the preview window itself.
    void theLanguageBoxesShowTheirLine1Field() {
        QVERIFY(!preview::printVied().isVisible());  // created hidden by the pick before
        mBrivna->check2().setChecked(true);
        QVERIFY(preview::printVied().isFieldVisible(4));
        QVERIFY(!preview::printVied().isFieldVisible(37));
        mBrivna->check1().setChecked(true);
        QVERIFY(!preview::printVied().isFieldVisible(4));
        QVERIFY(preview::printVied().isFieldVisible(37));
        QVERIFY(!mBrivna->check2().isChecked());
        QVERIFY(!preview::printVied().isVisible());  // a switch never shows the preview
    }
};

int main(int argc, char* argv[]) {
    gRussianLocale = common::UseRussianLocale();  // before the application object, as the program does
    QApplication application(argc, argv);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    MainWindowTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_main_window.moc"
