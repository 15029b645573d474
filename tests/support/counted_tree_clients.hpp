#pragma once

// The tree clients a capture's reads make, kept so a test can count the calls they made. Header
// only: for the platform's desktop tests.

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/linux/atspi_tree_client.hpp"

namespace tarvik::testing {

class CountedClients {
public:
    AccessibilityTreeClientFactory factory() {
        return [this] {
            std::lock_guard lock(mutex_);
            clients_.emplace_back(std::make_shared<AtspiTreeClient>(), 0);
            return clients_.back().first;
        };
    }

    // The calls made since the last count, by a client a walk cut short keeps for the next read
    // too.
    int64_t takeCalls() {
        std::lock_guard lock(mutex_);
        int64_t made = 0;
        for (auto& [client, counted] : clients_) {
            const int64_t all = client->statistics().calls;
            made += all - counted;
            counted = all;
        }
        std::erase_if(clients_, [](const auto& entry) { return entry.first.use_count() == 1; });
        return made;
    }

private:
    std::mutex mutex_;
    // Each client with the calls of it counted so far.
    std::vector<std::pair<std::shared_ptr<AtspiTreeClient>, int64_t>> clients_;
};

}  // namespace tarvik::testing
