#pragma once

// A time bound for each row of a test: Qt 6.4's watchdog for test functions misses the
// step from one row of a data-driven function to the next (they follow each other too
// closely for its thread), so its one deadline (QTEST_FUNCTION_TIMEOUT, 300 s unless set)
// runs on over all the rows, and a long table is aborted while each of its rows passes.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

class XSession;

class RowBound {
public:
    // Made with the test object, before QTest::qExec runs: Qt's own deadline is then
    // lifted (unless QTEST_FUNCTION_TIMEOUT is set), so that only the rows' bounds apply.
    explicit RowBound(std::chrono::seconds bound);
    ~RowBound();
    RowBound(const RowBound&) = delete;
    RowBound& operator=(const RowBound&) = delete;

    // From init(): the current row (or function without rows) must end within the bound.
    // One that does not is named in the log with its time and what `screen` shows, and
    // the test process is aborted, which ends its X session too.
    void start(const XSession* screen);
    // From cleanup(). A row that took more than half its bound is told in the log, so a
    // shrinking margin shows before it runs out.
    void stop();

private:
    void watch();

    const std::chrono::seconds mBound;
    std::mutex mMutex;
    std::condition_variable mChanged;
    unsigned mRow = 0;  // counts start(); the watch is for this one while mArmed
    bool mArmed = false;
    bool mEnding = false;
    std::chrono::steady_clock::time_point mStarted;
    std::string mName;  // "function(row)"
    const XSession* mScreen = nullptr;
    std::thread mThread;  // last: it starts once the members above are made
};

}  // namespace testsupport
