#pragma once

// The frame of a test of the real program: one X session for all its functions, started
// before the first and ended after the last, and a time bound for each row.

#include "tests/support/RowBound.h"
#include "tests/support/XSession.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace testsupport {

class WholeProgramTest : public QObject {
    Q_OBJECT

protected:
    explicit WholeProgramTest(std::chrono::seconds rowBound);
    // What the test reads or checks once, with the session up, before its first row; a
    // check that fails there fails the whole test.
    virtual void prepare() {}

    std::unique_ptr<XSession> mX;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

private:
    RowBound mBound;
};

}  // namespace testsupport
