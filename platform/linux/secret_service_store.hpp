#pragma once

// The keyring of the desktop session: the Secret Service over D-Bus, through libsecret. Each
// secret is one item with the attributes "application" (the application id), "service" and
// "account". Nothing is ever written anywhere else: without a Secret Service every operation
// fails with OpenRouterKeyStoreError::keychain(notAvailable, …).

#include <functional>
#include <optional>
#include <stop_token>

#include "backends/api_key_store.hpp"

struct _GCancellable;
struct _GError;
struct _SecretValue;

namespace tarvik {

class SecretServiceStore final : public SecretStore {
public:
    // `quit` ends the calls in flight and fails every later one: a keyring waiting for its unlock
    // prompt would otherwise hold the thread that asked for as long as the prompt stays up.
    explicit SecretServiceStore(std::stop_token quit = {});
    ~SecretServiceStore() override;
    SecretServiceStore(const SecretServiceStore&) = delete;
    SecretServiceStore& operator=(const SecretServiceStore&) = delete;

    std::optional<std::string> read(std::string_view service, std::string_view account) override;
    void save(std::string_view service, std::string_view account, std::string_view secret) override;
    void remove(std::string_view service, std::string_view account) override;

    // What the store makes of the Secret Service's answers as libsecret hands them over: a failed
    // call's error, and a looked-up value (none: no item).
    static OpenRouterKeyStoreError keyringError(const _GError& error);
    static std::optional<std::string> secretOf(_SecretValue* value);

private:
    _GCancellable* cancellable_;
    std::optional<std::stop_callback<std::function<void()>>> onQuit_;
};

}  // namespace tarvik
