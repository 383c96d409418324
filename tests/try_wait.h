// Waiting in a test for what another thread or process brings about. Qt's QTRY_* macros
// look again only every 50 ms (a fixed qWait between looks), so each such wait costs at
// least that much even when the answer came at once. These handle the events that came
// and look again after a millisecond, or after as long as the last look took when that was
// longer (a look that runs a process leaves the machine half its time), up to the same
// time-out, and fail with QVERIFY's and QCOMPARE's messages.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <thread>

namespace kestrova::testing {

// True once `condition` holds, false when it still does not after `timeoutMs`.
template <typename Condition>
bool WaitUntil(Condition condition, int timeoutMs) {
    if (condition()) {
        return true;
    }
    const QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto looked = std::chrono::steady_clock::now();
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::max<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(1), std::chrono::steady_clock::now() - looked));
    } while (!deadline.hasExpired());
    return condition();
}

}  // namespace kestrova::testing

#define TRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                     \
    do {                                                                                           \
        if (!::kestrova::testing::WaitUntil([&] { return static_cast<bool>(expr); }, (timeout))) { \
            QVERIFY(expr);                                                                         \
        }                                                                                          \
    } while (false)
#define TRY_VERIFY(expr) TRY_VERIFY_WITH_TIMEOUT(expr, 5000)
#define TRY_VERIFY2_WITH_TIMEOUT(expr, message, timeout)                                           \
    do {                                                                                           \
        if (!::kestrova::testing::WaitUntil([&] { return static_cast<bool>(expr); }, (timeout))) { \
            QVERIFY2(expr, message);                                                               \
        }                                                                                          \
    } while (false)

#define TRY_COMPARE_WITH_TIMEOUT(actual, expected, timeout)                                              \
    do {                                                                                                 \
        if (!::kestrova::testing::WaitUntil([&] { return (actual) == (expected); }, (timeout))) {       \
            QCOMPARE(actual, expected);                                                                  \
        }                                                                                                \
    } while (false)
#define TRY_COMPARE(actual, expected) TRY_COMPARE_WITH_TIMEOUT(actual, expected, 5000)
