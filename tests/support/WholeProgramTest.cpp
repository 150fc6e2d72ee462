/*
 * Wires the Qt test slots of a WholeProgramTest: one session starts before prepare() and ends
 * after the last function, and each row's bound runs from init() to cleanup().
 */
#include "tests/support/WholeProgramTest.h"

#include <QTest>

namespace testsupport {

WholeProgramTest::WholeProgramTest(std::chrono::seconds rowBound) : mBound(rowBound) {}

void WholeProgramTest::initTestCase() {
    mX = std::make_unique<XSession>();
    QVERIFY2(mX->ready(), qPrintable(mX->failure()));
    prepare();
}

void WholeProgramTest::cleanupTestCase() { mX.reset(); }

void WholeProgramTest::init() { mBound.start(mX.get()); }

void WholeProgramTest::cleanup() { mBound.stop(); }

}  // namespace testsupport
