#include "app/Brivna.h"

#include "common/Paths.h"
#include "common/Pictures.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLockFile>
#include <QMessageBox>
#include <QPointer>

namespace {

// One instance per program folder. The lock lives in the temporary folder, so a program
// folder that cannot be written still gets one; a crashed run's lock is stale by its pid.
QString LockPath() {
    const QByteArray folder = QDir(common::ProgramFolder()).canonicalPath().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(16);
    return QDir::temp().filePath(QStringLiteral("brivna-%1.lock").arg(QString::fromLatin1(hash)));
}

// Program end destroys every window without running any window's close handler.
void DestroyAllWindows() {
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        windows.append(window);
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(common::ProgramIcon());

    QLockFile lock(LockPath());
    if (!lock.tryLock(0))
        return 0;

    int status = 0;
    {
        auto* brivna = new app::Brivna;
        if (const auto error = brivna->loadStoredLayout()) {
            QMessageBox::critical(nullptr, QStringLiteral("Brivna"),
                                  QStringLiteral("Программа не может начать работу.\n") + error->message());
            status = 1;
        } else {
            brivna->show();
            if (!brivna->startUpNotice().isEmpty())
                QMessageBox::warning(brivna, QStringLiteral("Brivna"), brivna->startUpNotice());
            status = QApplication::exec();
        }
    }
    DestroyAllWindows();
    return status;
}
