#pragma once
// A test that starts giftfx in an installation of its own, with a private runtime folder and block.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/posix/runtime_dir.h"
#include "tests/robustness/giftfx_process.h"
#include "tests/robustness/robust_util.h"
#include "tests/support/harness.h"

namespace robust_test {

class InstanceTest : public ::testing::Test {
protected:
    std::string SocketPath() const { return platform::HostSocketPath(runtime.Path(), block.Name()); }

    std::unique_ptr<Instance> Start(const std::string& text) {
        auto p = std::make_unique<Instance>(root, runtime.Path(), block.Name(), text);
        EXPECT_GE(p->WaitLine("listening path=", 15000), 0) << p->Output();
        return p;
    }

    /// The balloon's length on the virtual clock with this root's pictures: the effect's own timing.
    std::int64_t BalloonMs() {
        testing_support::Harness h(root.Path());
        h.Start(BalloonText(root.Avatar(), 1, 1, 1));
        h.RunUntilHidden();
        return h.clock.NowMs();
    }

    InstallRoot root;
    hostlink_test::TempDir runtime;
    hostlink_test::UniqueBlockName block;
};

}  // namespace robust_test
