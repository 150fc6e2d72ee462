#pragma once

// Shows a long table load as one: a busy cursor from the start, and once the
// load has taken longer than kShowAfterMs a progress bar in a dialog that
// blocks every window of the program until the load ends.

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

namespace students {

class LoadProgress {
public:
    static constexpr int kShowAfterMs = 500;
    // The bar's steps from an empty to a whole file.
    static constexpr int kSteps = 1000;

    LoadProgress(QWidget& window, const QString& fileName, int showAfterMs = kShowAfterMs);
    ~LoadProgress();
    LoadProgress(const LoadProgress&) = delete;
    LoadProgress& operator=(const LoadProgress&) = delete;

    // Between two pieces of the file: bytes read so far of `total` (0 when unknown).
    void advance(qint64 read, qint64 total);

private:
    QWidget& mWindow;
    QString mFileName;
    int mShowAfterMs;
    QElapsedTimer mTimer;
    std::unique_ptr<QProgressDialog> mDialog;
};

}  // namespace students
