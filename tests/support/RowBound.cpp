/*
 * Runs the watch thread of a RowBound. start() records the row's name, start time and screen under
 * the mutex and wakes the thread; stop() disarms it. The thread then sleeps until that row's
 * deadline and aborts the process if the same row is still armed when the deadline comes. The row
 * counter tells the row the thread waited on apart from a later one that started while it slept.
 */
#include "tests/support/RowBound.h"

#include "tests/support/XSession.h"

#include <QDebug>
#include <QTest>

#include <cstdio>
#include <limits>

namespace testsupport {

RowBound::RowBound(std::chrono::seconds bound) : mBound(bound), mThread([this] { watch(); }) {
    // The largest int of milliseconds puts Qt's own deadline beyond any table, while a value the
    // caller set is left as it is.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(std::numeric_limits<int>::max()));  // ms
}

RowBound::~RowBound() {
    {
        std::lock_guard lock(mMutex);
        // Set under the lock so that the watch thread, woken next, sees it and leaves its loop
        // before the join.
        mEnding = true;
    }
    mChanged.notify_all();
    mThread.join();
}

void RowBound::start(const XSession* screen) {
    std::string name = QTest::currentTestFunction() ? QTest::currentTestFunction() : "?";
    if (QTest::currentDataTag())
        name += std::string("(") + QTest::currentDataTag() + ")";
    {
        std::lock_guard lock(mMutex);
        ++mRow;
        mArmed = true;
        mStarted = std::chrono::steady_clock::now();
        mName = std::move(name);
        mScreen = screen;
    }
    mChanged.notify_all();
}

void RowBound::stop() {
    std::chrono::steady_clock::duration took{};
    std::string name;
    {
        std::lock_guard lock(mMutex);
        if (!mArmed)
            return;
        mArmed = false;
        // Measured under the lock, but the warning below is written after the lock is released.
        took = std::chrono::steady_clock::now() - mStarted;
        name = mName;
    }
    mChanged.notify_all();
    // With a 60 s bound, a row of 31 s is warned about and one of 30 s is not.
    if (took > mBound / 2)
        qWarning("%s took %lld s, more than half its bound of %lld s", name.c_str(),
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(took).count()),
                 static_cast<long long>(mBound.count()));
}

void RowBound::watch() {
    std::unique_lock lock(mMutex);
    while (!mEnding) {
        if (!mArmed) {
            mChanged.wait(lock);
            continue;
        }
        const unsigned row = mRow;
        const auto deadline = mStarted + mBound;
        mChanged.wait_until(lock, deadline);
        // A wake-up may be spurious, or come from stop(), a later start() or the destructor; only
        // the same armed row past its deadline goes on to the abort.
        if (mEnding || !mArmed || mRow != row || std::chrono::steady_clock::now() < deadline)
            continue;
        // The row ran out of time; the main thread is stuck in it and cannot be stopped
        // from here, so the whole test ends, as Qt's own watchdog would end it.
        const std::string name = mName;
        const XSession* screen = mScreen;
        // Released before describeScreen, which runs tools for a while; the name and screen were
        // copied while the lock was held.
        lock.unlock();
        if (screen)
            std::fprintf(stderr, "%s ran out of time; the screen:\n%s\n", name.c_str(),
                         qPrintable(screen->describeScreen()));
        std::fflush(stderr);
        qFatal("%s did not end within its bound of %lld s", name.c_str(), static_cast<long long>(mBound.count()));
    }
}

}  // namespace testsupport
