#pragma once

// The keyring of the desktop session: the Secret Service over D-Bus, through libsecret. Each
// secret is one item with the attributes "application" (the application id), "service" and
// "account". Nothing is ever written anywhere else: without a Secret Service every operation
// fails with OpenRouterKeyStoreError::keychain(notAvailable, …).

#include "backends/api_key_store.hpp"

namespace tarvik {

class SecretServiceStore final : public SecretStore {
public:
    std::optional<std::string> read(std::string_view service, std::string_view account) override;
    void save(std::string_view service, std::string_view account, std::string_view secret) override;
    void remove(std::string_view service, std::string_view account) override;
};

}  // namespace tarvik
