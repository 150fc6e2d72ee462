#include "app/FormatAndPreview.h"

#include "common/FieldTable.h"
#include "common/Paths.h"
#include "preview/Korrect.h"
#include "preview/PrintVied.h"
#include "text_format/Format.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// "Liberation Sans", "жирный курсивный", "15" as the text format window writes them.
const QByteArray kStored =
    "Liberation Sans\r\n\xE6\xE8\xF0\xED\xFB\xE9\x20\xEA\xF3\xF0\xF1\xE8\xE2\xED\xFB\xE9\r\n15\r\n";

// The Exists checks keep the accessors from building a window only to delete it.
void DestroyWindows() {
    if (text_format::FormatExists())
        delete &text_format::format();
    if (preview::PrintViedExists())
        delete &preview::printVied();
    // Closed windows and deleted ones may still sit in the deferred-delete queue; this flush makes
    // the Exists checks that follow return false.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void VerifyStoredFormatOnAllFields() {
    // Fields are numbered from 1 to kFieldCount inclusive, not from 0.
    for (int k = 1; k <= common::kFieldCount; ++k) {
        const common::PreviewField& f = preview::printVied().field(k);
        QCOMPARE(f.fontName, QStringLiteral("Liberation Sans"));
        QVERIFY(f.bold);
        QVERIFY(f.italic);
        QCOMPARE(f.pointSize, std::optional<double>(15));
    }
}

}  // namespace

class TestFormatAndPreview : public QObject {
    Q_OBJECT
private slots:
    // Runs before every row of every test, so each row sees windows built anew.
    void init() {
        DestroyWindows();
        mDir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(mDir->path()).mkdir(QStringLiteral("Bazy")));
        // From here the program's files resolve under the temporary folder. The QFile closes at
        // the end of the scope, so the bytes are on disk before the test body runs.
        common::SetProgramFolder(mDir->path());
        QFile file(mDir->filePath(QStringLiteral("Bazy/2.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kStored);
    }
    void cleanup() {
        DestroyWindows();
        mDir.reset();
    }

    void languageLayout_data() {
        QTest::addColumn<bool>("russian");
        QTest::addColumn<bool>("kazakh");
        QTest::addColumn<bool>("label4Before");
        QTest::addColumn<bool>("label37Before");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("label4");
        QTest::addColumn<bool>("label37");
        // Russian shows field 4 and hides 37, and Kazakh does the reverse. With neither language
        // the preview stays hidden and both fields end hidden, whatever they were before.
        QTest::newRow("Russian") << true << false << true << false << true << false << true;
        QTest::newRow("Kazakh") << false << true << false << true << true << true << false;
        QTest::newRow("neither") << false << false << false << false << false << false << false;
    }

    void languageLayout() {
        QFETCH(bool, russian);
        QFETCH(bool, kazakh);
        QFETCH(bool, label4Before);
        QFETCH(bool, label37Before);
        QFETCH(bool, shown);
        QFETCH(bool, label4);
        QFETCH(bool, label37);
        // Each field starts opposite to its expected result where it can, so the call must set it
        // rather than leave it as it was.
        preview::printVied().setFieldVisible(4, label4Before);
        preview::printVied().setFieldVisible(37, label37Before);

        app::ApplyFormatAndShowPreview(russian, kazakh);

        QCOMPARE(preview::printVied().isVisible(), shown);
        QCOMPARE(preview::printVied().isFieldVisible(4), label4);
        QCOMPARE(preview::printVied().isFieldVisible(37), label37);
        VerifyStoredFormatOnAllFields();
        // The text format window holds the stored format but stays hidden; the file stays.
        QVERIFY(text_format::FormatExists());
        QVERIFY(!text_format::format().isVisible());
        QCOMPARE(text_format::format().fontSizeBox().currentText(), QStringLiteral("15"));
        QFile file(mDir->filePath(QStringLiteral("Bazy/2.txt")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kStored);
    }

    // Closing destroys the preview. The next call must build a window without the earlier caption,
    // placing field 1 from the values in its korrect slots (1500 top, 3000 left).
    void previewClosedBeforeTheClick() {
        const common::FieldSpec& spec = common::kFields[0];
        preview::korrect().setText(spec.ySlot, QStringLiteral("1500"));
        preview::korrect().setText(spec.xSlot, QStringLiteral("3000"));
        preview::ShowPreview();
        preview::printVied().setCaption(1, QStringLiteral("A 123456"));
        preview::printVied().close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!preview::PrintViedExists());

        app::ApplyFormatAndShowPreview(true, false);

        QVERIFY(preview::printVied().isVisible());
        QVERIFY(preview::printVied().caption(1).isEmpty());
        QCOMPARE(preview::printVied().fieldTop(1), 1500.0);
        QCOMPARE(preview::printVied().fieldLeft(1), 3000.0);
        VerifyStoredFormatOnAllFields();
    }

    void openTextFormatWindowStaysAsItWas() {
        text_format::OpenFormatWindow();
        // An unsaved 9 typed into the size box is replaced by the stored 15, and the open window
        // stays visible.
        text_format::format().fontSizeBox().setEditText(QStringLiteral("9"));
        app::ApplyFormatAndShowPreview(false, true);
        QVERIFY(text_format::format().isVisible());
        QCOMPARE(text_format::format().fontSizeBox().currentText(), QStringLiteral("15"));
        VerifyStoredFormatOnAllFields();
    }

private:
    std::unique_ptr<QTemporaryDir> mDir;
};

QTEST_MAIN(TestFormatAndPreview)
#include "tst_format_and_preview.moc"
