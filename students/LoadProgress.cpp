#include "students/LoadProgress.h"

#include <QApplication>
#include <QProgressDialog>

namespace students {

LoadProgress::LoadProgress(QWidget& window, const QString& fileName, int showAfterMs)
    : mWindow(window), mFileName(fileName), mShowAfterMs(showAfterMs) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    mTimer.start();
}

LoadProgress::~LoadProgress() {
    mDialog.reset();
    QApplication::restoreOverrideCursor();
}

void LoadProgress::advance(qint64 read, qint64 total) {
    if (!mDialog) {
        if (mTimer.elapsed() < mShowAfterMs)
            return;
        mDialog = std::make_unique<QProgressDialog>(&mWindow);
        mDialog->setWindowTitle(QStringLiteral("Brivna"));
        mDialog->setLabelText(QStringLiteral("Открывается таблица «%1»…").arg(mFileName));
        mDialog->setCancelButton(nullptr);
        // No other window of the program takes input until the table is in:
        // a print or a pick would otherwise run in the middle of the load.
        mDialog->setWindowModality(Qt::ApplicationModal);
        mDialog->setAutoClose(false);
        mDialog->setAutoReset(false);
        mDialog->setMinimumDuration(0);
        mDialog->setRange(0, total > 0 ? kSteps : 0);  // a busy bar when the size is unknown
        mDialog->show();
    }
    if (total > 0)
        mDialog->setValue(int(std::min(read, total) * kSteps / total));
    // Paints the bar; input to the blocked windows is dropped.
    QApplication::processEvents();
}

}  // namespace students
