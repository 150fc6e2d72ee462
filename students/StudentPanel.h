#pragma once

// The grade table's controls on the main window: the spreadsheet, the pupil list, the two
// language boxes and the open-data button's step. Each handler runs on its control's
// event: a language box on every change of its state (by the user or by code), the list
// on a user's pick only.

#include "students/CertificateFill.h"
#include "students/LoadProgress.h"

#include <QObject>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QWidget;

namespace students {

class SpreadsheetView;

// The open-file dialog: filter "XML|*.xml;"; keeps the path chosen last in the run and
// gives it again after a Cancel (the empty text before the first choice).
class OpenFileDialog {
public:
    using Chooser = std::function<QString(QWidget* parent, const QString& filter)>;
    // The filter as the dialog is told it: name, then patterns.
    static constexpr const char* kFilter = "XML|*.xml;";

    QString show(QWidget* parent);
    // Tests stand in for the user's choice; an empty result is a Cancel.
    void setChooser(Chooser chooser) { mChooser = std::move(chooser); }

private:
    QString mLastPath;
    Chooser mChooser;
};

// The preview page and the school's settings as the fill and the language switch reach
// them; the program's windows stand behind it.
class CertificatePage {
public:
    virtual ~CertificatePage() = default;
    // The settings values as their boxes show them at this moment.
    virtual common::SettingsRecord settings() = 0;
    // Writes each caption given; the others stay as they are.
    virtual void setCaptions(const PageCaptions& captions) = 0;
    // ShowOrgLine1ForLanguage: the school-name line 1 field of the language shown, the
    // other one hidden.
    virtual void showOrgLine1ForLanguage(PrintLanguage language) = 0;
};

class StudentPanel : public QObject {
    Q_OBJECT
public:
    StudentPanel(SpreadsheetView& spreadsheet, QComboBox& studentList, QCheckBox& russianBox, QCheckBox& kazakhBox,
                 CertificatePage& page, QWidget& window);

    // The Clicks of Check1 and Check2 (SwitchPrintLanguage), the Click of Combo1
    // (SelectStudent) and of the open-data button (OpenDataFile).
    void clickCheck1();
    void clickCheck2();
    void selectStudent();
    void OpenDataFile();

    OpenFileDialog& dialog() { return mDialog; }
    // How long a table's load runs before its progress is shown, in ms; tests shorten it
    // so that a table of a few pieces counts as a long load.
    void setProgressDelay(int ms) { mProgressDelayMs = ms; }
    // The ChosenFilePathBox: the path the dialog returned last.
    const QString& chosenFilePath() const { return mChosenFilePath; }

private:
    void appendStudentKeys();
    void fill(PrintLanguage language);
    // Loads the workbook; on a failure says why and keeps the one shown.
    void loadWorkbook(const QString& path);

    SpreadsheetView& mSpreadsheet;
    QComboBox& mCombo1;
    QCheckBox& mCheck1;
    QCheckBox& mCheck2;
    CertificatePage& mPage;
    QWidget& mWindow;
    OpenFileDialog mDialog;
    QString mChosenFilePath = QStringLiteral("Text1");  // Text1; its design text until a pick
    int mProgressDelayMs = LoadProgress::kShowAfterMs;
};

}  // namespace students
