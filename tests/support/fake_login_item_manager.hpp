#pragma once

#include <vector>

#include "foundation/error.hpp"
#include "lifecycle/login_item.hpp"

namespace tarvik::testing {

// A login item whose status the test sets; a change succeeds (and moves the status) unless
// `failing` is set.
class FakeLoginItemManager final : public LoginItemManaging {
public:
    LoginItemStatus current = LoginItemStatus::disabled;
    bool failing = false;
    // Every change asked for, in order.
    std::vector<bool> changes{};

    LoginItemStatus status() const override { return current; }
    void setEnabled(bool enabled) override {
        changes.push_back(enabled);
        if (failing) throw Error("The login item could not be changed");
        current = enabled ? LoginItemStatus::enabled : LoginItemStatus::disabled;
    }
};

}  // namespace tarvik::testing
