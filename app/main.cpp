#include "app/Brivna.h"
#include "app/DataFolderLock.h"
#include "app/InterruptedWrites.h"
#include "app/ProgramEnd.h"
#include "app/SessionEnd.h"

#include "common/Paths.h"
#include "common/Pictures.h"
#include "common/QtTranslation.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

namespace {

// The text as it stands (a command line it quotes is no markup), and selectable, so that
// the user can copy what to hand to whoever is to end the holder of the data folder.
void TellWhyNotStarted(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Brivna"),
                    QStringLiteral("Программа не может начать работу.\n") + message, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    common::UseRussianLocale();  // before the application object, which fixes Qt's system locale
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(common::ProgramIcon());
    common::InstallQtTranslation();
    // From the first moment: an end of the session during a message of start-up ends the
    // program as well.
    auto sessionEnd = std::make_unique<app::SessionEnd>();

    // Without a Bazy folder there is nothing to guard: start-up then says what is missing.
    const app::DataFolderLock lock(common::ProgramFile(QStringLiteral("Bazy")));
    switch (lock.outcome()) {
        case app::DataFolderLock::Outcome::RunningCopy:
            return 0;
        case app::DataFolderLock::Outcome::TakenByAnother:
        case app::DataFolderLock::Outcome::Failed:
            TellWhyNotStarted(lock.message());
            return 1;
        case app::DataFolderLock::Outcome::Held:
        case app::DataFolderLock::Outcome::NoFolder:
            break;
    }

    // Before any stored file is read: one that a cut-off write left short gets its old
    // bytes back.
    if (const QString restored = app::RestoreInterruptedWrites(); !restored.isEmpty()) {
        QMessageBox::warning(nullptr, QStringLiteral("Brivna"), restored);
        if (const auto ended = sessionEnd->endStatus())
            return *ended;
    }

    int status = 0;
    {
        auto* brivna = new app::Brivna;
        // Start-up goes on whatever the stored files hold; what it had to do instead is told
        // once the window is there.
        brivna->LoadStoredLayout();
        sessionEnd->saveFrom(*brivna);
        brivna->show();
        if (!brivna->startUpNotice().isEmpty())
            QMessageBox::warning(brivna, QStringLiteral("Brivna"), brivna->startUpNotice());
        const auto ended = sessionEnd->endStatus();
        status = ended ? *ended : QApplication::exec();
    }
    sessionEnd.reset();
    app::DestroyAllWindows();
    return status;
}
