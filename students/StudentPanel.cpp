#include "students/StudentPanel.h"

#include "common/SortedCombo.h"
#include "students/SpreadsheetView.h"
#include "students/StudentList.h"
#include "students/WorkbookReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace students {

QString OpenFileDialog::show(QWidget* parent) {
    QString chosen;
    if (mChooser) {
        chosen = mChooser(parent, QString::fromLatin1(kFilter));
    } else {
        // "XML|*.xml;": one entry named XML listing the files that end in ".xml".
        chosen = QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("XML (*.xml)"));
    }
    if (!chosen.isEmpty())
        mLastPath = chosen;
    return mLastPath;
}

StudentPanel::StudentPanel(SpreadsheetView& spreadsheet, QComboBox& studentList, QCheckBox& russianBox,
                           QCheckBox& kazakhBox, CertificatePage& page, QWidget& window)
    : QObject(&window),
      mSpreadsheet(spreadsheet),
      mCombo1(studentList),
      mCheck1(russianBox),
      mCheck2(kazakhBox),
      mPage(page),
      mWindow(window) {
    // toggled comes for the user's clicks and for a change made in code, never for a
    // set to the same state; activated only for a user's pick from the list.
    connect(&mCheck1, &QCheckBox::toggled, this, &StudentPanel::clickCheck1);
    connect(&mCheck2, &QCheckBox::toggled, this, &StudentPanel::clickCheck2);
    connect(&mCombo1, &QComboBox::activated, this, &StudentPanel::selectStudent);
}

void StudentPanel::appendStudentKeys() { AppendStudentKeys(GetStudentSheet(mSpreadsheet), mCombo1); }

void StudentPanel::fill(PrintLanguage language) {
    const Worksheet* sheet = GetStudentSheet(mSpreadsheet);
    if (!sheet)
        return;
    // Without a match neither the page nor the settings are touched.
    const std::optional<int> row = LastMatchingStudentRow(*sheet, mCombo1.currentText());
    if (row)
        mPage.setCaptions(FillPreviewForStudent(*sheet, *row, mPage.settings(), language));
}

void StudentPanel::clickCheck1() {
    if (mCheck1.isChecked())
        appendStudentKeys();
    if (mCheck2.isChecked())
        appendStudentKeys();
    if (mCheck1.isChecked()) {
        mCheck2.setChecked(false);  // runs the Click of Check2 nested when it was ticked
        mPage.showOrgLine1ForLanguage(PrintLanguage::Russian);
    }
    common::RemoveAdjacentDuplicates(mCombo1);
    if (mCheck2.isChecked())
        fill(PrintLanguage::Kazakh);
    // Without this, Kazakh, then neither, then Russian would leave Kazakh captions under
    // the Russian school name.
    if (mCheck1.isChecked())
        fill(PrintLanguage::Russian);
}

void StudentPanel::clickCheck2() {
    if (mCheck1.isChecked())
        appendStudentKeys();
    if (mCheck2.isChecked())
        appendStudentKeys();
    common::RemoveAdjacentDuplicates(mCombo1);
    if (mCheck2.isChecked()) {
        mCheck1.setChecked(false);
        mPage.showOrgLine1ForLanguage(PrintLanguage::Kazakh);
    }
    if (mCheck1.isChecked())
        fill(PrintLanguage::Russian);
    if (mCheck2.isChecked())
        fill(PrintLanguage::Kazakh);
}

void StudentPanel::selectStudent() {
    if (mCheck1.isChecked())
        fill(PrintLanguage::Russian);
    if (mCheck2.isChecked())
        fill(PrintLanguage::Kazakh);
}

void StudentPanel::OpenDataFile() {
    ClearStudentList(mCombo1);
    mChosenFilePath = mDialog.show(&mWindow);
    if (!mChosenFilePath.isEmpty())
        loadWorkbook(mChosenFilePath);
    if (mCheck1.isChecked()) {
        ClearStudentList(mCombo1);
        appendStudentKeys();
    }
    if (mCheck2.isChecked()) {
        ClearStudentList(mCombo1);
        appendStudentKeys();
    }
}

void StudentPanel::loadWorkbook(const QString& path) {
    std::optional<WorkbookError> error;
    {
        LoadProgress progress(mWindow, QFileInfo(path).fileName(), mProgressDelayMs);
        Workbook workbook;
        error =
            ReadWorkbookFile(path, workbook, [&progress](qint64 read, qint64 total) { progress.advance(read, total); });
        if (!error && !FindStudentSheet(workbook))
            error = MissingStudentSheetError(path);
        if (!error)
            mSpreadsheet.setWorkbook(std::move(workbook));
    }
    if (error)
        QMessageBox::warning(&mWindow, QStringLiteral("Brivna"), error->message());
}

}  // namespace students
