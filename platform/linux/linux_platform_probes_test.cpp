// When the capture's probes share what they asked and when they ask afresh. A client is made here
// without an accessibility bus (it answers API disabled), which is all the sharing rule needs.

#include "platform/linux/linux_platform_probes.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "platform/linux/atspi_tree_client.hpp"

namespace tarvik {
namespace {

TEST(LinuxProbeClientsTest, ProbesOnOneThreadShareUntilTheLockIsAskedAReadStartsOrTheLimitPasses) {
    auto shared = std::make_shared<LinuxProbeClients>();
    const std::shared_ptr<AtspiTreeClient> earlier = shared->client();
    // The lock probe starts every round of gates, whatever it answers here.
    LinuxScreenLockState(shared).currentLockState();
    const std::shared_ptr<AtspiTreeClient> first = shared->client();
    EXPECT_NE(first, earlier) << "a round of gates does not see the last round's answers";
    EXPECT_EQ(shared->client(), first) << "a probe right after another shares its client";

    std::shared_ptr<AtspiTreeClient> elsewhere;
    std::thread([&] { elsewhere = shared->client(); }).join();
    EXPECT_NE(elsewhere, first) << "another thread's probes ask for themselves";
    EXPECT_EQ(shared->client(), first) << "and leave this thread's sharing as it was";

    // A read's client: whatever the probes ask after it is asked again.
    const std::shared_ptr<AccessibilityTreeAccessing> read = AtspiTreeClient::factory()();
    const std::shared_ptr<AtspiTreeClient> afterRead = shared->client();
    EXPECT_NE(afterRead, first);
    EXPECT_EQ(shared->client(), afterRead);

    std::this_thread::sleep_for(LinuxProbeClients::sharingLimit + std::chrono::milliseconds(50));
    EXPECT_NE(shared->client(), afterRead) << "nothing is shared for longer than the limit";
}

}  // namespace
}  // namespace tarvik
