#pragma once

// The settings window: the school's name lines, the grade words and the three
// signatories in Russian and in Kazakh. Its ten text boxes and six signatory boxes hold
// these values while it exists: every reader takes them as they stand. Across its close
// the program keeps them in settings/HeldSettings.h.

#include "common/ScreenTwips.h"
#include "common/StoredFiles.h"
#include "common/StoredText.h"
#include "settings/HeldSettings.h"

#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;

namespace common {
class HoverPictureSwap;
}

namespace settings {

inline constexpr int kSignatoryBoxes = common::kNameLists;
inline const char* const kSupportInstaller = "setup.exe";  // found by the system's program search

// The design texts of the ten text boxes (the grade words; the name lines are empty).
QString DesignText(common::SettingsValue which);

class Nastroiki : public QWidget {
    Q_OBJECT
public:
    Nastroiki();

    // LoadSettings: the six name lists, then the 16 lines of the settings file (or of the
    // file kept beside it, common/StoredFiles.h). Where the program already holds the
    // values (a window created again after the user closed it) and the file cannot give
    // all 16, or is behind them since a close could not write it, the held values are
    // taken instead; otherwise values the file does not give keep their design texts.
    void load();
    // Why this window's load took the held values instead of the settings file's.
    const std::optional<common::IoError>& unreadSettingsFile() const { return mUnreadSettingsFile; }
    // How the last load read the settings file, and each name list (its names left out).
    const common::StoredRead& settingsFileRead() const { return mSettingsFileRead; }
    const common::StoredRead& listRead(int box) const { return mListReads[box - 1]; }
    // What the loads found to tell about files kept beside their stored files, once:
    // the next call gives only what came since.
    QStringList takeReadNotices();

    SettingsRecord record() const;

    // The text a box shows: Text1..Text10, or the edit text of Combo1..Combo6.
    QString value(common::SettingsValue which) const;
    void setValue(common::SettingsValue which, const QString& text);
    // Value n of the record as the files number it, n = 1..16.
    QString value(int n) const;
    void setValue(int n, const QString& text);

    QLineEdit& text(int box) const;                                     // Text1..Text10
    QComboBox& combo(int box) const;                                    // Combo1..Combo6
    const QStringList& list(int box) const { return mLists[box - 1]; }  // List1..List6

    // LoadSignatoryNameList(K): the list from its file "Bazy/3.txt" .. "Bazy/8.txt" under
    // the working folder; an absent file gives an empty list, without a message.
    void LoadSignatoryNameList(int box);

    // RunSupportInstaller, the click of Image1: starts the installer and does not wait
    // for it; a message tells when it cannot be found or started.
    void RunSupportInstaller();

    // A warning in a message box over this window.
    void tell(const QString& message);

protected:
    // SaveSettings: only a user's close saves; program end deletes the window without
    // a close and so without a save.
    void closeEvent(QCloseEvent* event) override;

private:
    struct SaveOutcome {
        std::optional<common::IoError> settingsFile;
        std::vector<common::IoError> nameLists;
        QStringList notices;  // files written beside the stored files, and the like
    };
    SaveOutcome SaveSettings();
    void setValues(const SettingsRecord& values);
    void noteRead(const common::StoredRead& read);
    common::StoredWrite UpdateSignatoryNameList(int box);

    const common::DesignScale mScale;
    std::array<QLineEdit*, 10> mTexts{};
    std::array<QComboBox*, kSignatoryBoxes> mCombos{};
    std::array<QStringList, kSignatoryBoxes> mLists;  // List1..List6, in file order
    std::array<common::StoredRead, kSignatoryBoxes> mListReads;
    std::optional<common::IoError> mUnreadSettingsFile;
    common::StoredRead mSettingsFileRead;
    QStringList mReadNotices;
    common::HoverPictureSwap* mButtons = nullptr;  // Image1 and its picture store
};

// The one settings window: created hidden with its load on first touch.
Nastroiki& nastroiki();
bool NastroikiExists();

// The click of the main window's settings button: the window shown, then made visible;
// it then tells what its loads found and nobody was told yet (a settings file that could
// not be read, files taken from beside their stored files).
void OpenSettingsWindow();

// What the user is told when the settings file could not be read and the held values
// were used instead.
QString HeldSettingsNotice(const common::IoError& unread);

}  // namespace settings
