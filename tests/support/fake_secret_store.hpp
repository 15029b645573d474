#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "backends/api_key_store.hpp"

namespace tarvik::testing {

// A keyring in memory; `failWith` makes every later call fail as a keyring that is not there or
// that refuses would.
class FakeSecretStore final : public SecretStore {
public:
    std::optional<std::string> read(std::string_view service, std::string_view account) override {
        std::lock_guard lock(mutex_);
        check();
        const auto found = items_.find({std::string(service), std::string(account)});
        if (found == items_.end()) return std::nullopt;
        return found->second;
    }
    void save(std::string_view service, std::string_view account, std::string_view secret) override {
        std::lock_guard lock(mutex_);
        check();
        items_[{std::string(service), std::string(account)}] = std::string(secret);
    }
    void remove(std::string_view service, std::string_view account) override {
        std::lock_guard lock(mutex_);
        check();
        items_.erase({std::string(service), std::string(account)});
    }

    void failWith(std::optional<OpenRouterKeyStoreError> error) {
        std::lock_guard lock(mutex_);
        error_ = std::move(error);
    }
    size_t itemCount() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    void check() const {
        if (error_) throw *error_;
    }

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
    std::optional<OpenRouterKeyStoreError> error_;
};

}  // namespace tarvik::testing
