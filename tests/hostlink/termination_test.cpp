// Termination signals reach the loop thread; SIGPIPE does not end the process.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/clock.h"
#include "platform/event_loop.h"
#include "platform/termination.h"
#include "tests/hostlink/test_util.h"

using namespace platform;

TEST(Termination, EachSignalRunsTheCallbackOnTheLoop) {
    RealClock clock;
    EventLoop loop(clock);
    std::vector<int> seen;
    ASSERT_TRUE(InstallTerminationHandler(loop, [&](int sig) { seen.push_back(sig); }));
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_EQ(::raise(sig), 0);
        // The handler itself only wakes the loop; the callback waits for the loop to run.
        EXPECT_EQ(seen.size(), 0u + (sig == SIGTERM ? 0 : sig == SIGINT ? 1 : 2));
        EXPECT_TRUE(hostlink_test::RunFor(loop, [&] { return !seen.empty() && seen.back() == sig; }, 2000))
            << "signal " << sig;
    }
    EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    errno = 0;
    EXPECT_EQ(::write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);  // and the process is still here
    ::close(fds[1]);
    RemoveTerminationHandler();
}
