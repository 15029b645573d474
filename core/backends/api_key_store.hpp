#pragma once

// The person's API keys. Each lives as one item in the desktop's keyring (the Secret Service),
// never in the state file, the database or any other file: when no keyring answers, saving fails
// and the key is kept nowhere. Keys never appear in a log line or an error text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/error.hpp"

namespace tarvik {

// A keyring failure. what() says what failed in words a person can read; it never holds a key.
class OpenRouterKeyStoreError : public Error {
public:
    enum class Case { keychain, invalidData };

    // The keyring refused or could not be reached; `code` is its error code.
    static OpenRouterKeyStoreError keychain(int32_t code, const std::string& reason);
    // An item exists but its secret is not UTF-8 text.
    static OpenRouterKeyStoreError invalidData();

    // The code of a keyring that does not answer at all (no Secret Service on the session bus).
    static constexpr int32_t notAvailable = -25291;

    Case kind() const { return kind_; }
    int32_t code() const { return code_; }
    // Two `keychain` errors are equal when their codes are.
    bool operator==(const OpenRouterKeyStoreError& other) const {
        return kind_ == other.kind_ && code_ == other.code_;
    }

private:
    OpenRouterKeyStoreError(Case kind, int32_t code, const std::string& message)
        : Error(message), kind_(kind), code_(code) {}

    Case kind_;
    int32_t code_;
};

// Generic secrets by service and account: the keyring as the key stores see it. Implemented over
// the Secret Service in the platform layer, in memory in tests. Blocking; thread-safe.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored bytes, or nothing when no item exists. Throws OpenRouterKeyStoreError.
    virtual std::optional<std::string> read(std::string_view service, std::string_view account) = 0;
    // Stores the bytes, replacing a stored item (one item per service and account).
    virtual void save(std::string_view service, std::string_view account, std::string_view secret) = 0;
    // Removes the item; removing a missing item succeeds.
    virtual void remove(std::string_view service, std::string_view account) = 0;
};

class OpenRouterKeyStoring {
public:
    virtual ~OpenRouterKeyStoring() = default;
    // The stored key, or nothing. Throws OpenRouterKeyStoreError (invalidData when the stored
    // secret is not UTF-8; the item is left in place).
    virtual std::optional<std::string> read() const = 0;
    // Stores the text exactly as given, replacing a stored key.
    virtual void save(std::string_view key) const = 0;
    // Removes the stored key; succeeds when there is none.
    virtual void deleteKey() const = 0;
};

class OpenRouterKeyStore : public OpenRouterKeyStoring {
public:
    static constexpr std::string_view defaultAccount = "api-key";

    OpenRouterKeyStore(std::string account, std::shared_ptr<SecretStore> keyring)
        : OpenRouterKeyStore("com.vostrand.tarvik.openrouter", std::move(account), std::move(keyring)) {}

    // "api-key" without a data folder (absent or empty); else "api-key:" and the folder as an
    // absolute path without "." and ".." components or a trailing slash, so a run on a moved data
    // folder keeps its keys apart.
    static std::string account(const std::optional<std::string>& dataDirectory);

    const std::string& service() const { return service_; }
    const std::string& account() const { return account_; }

    std::optional<std::string> read() const override;
    void save(std::string_view key) const override;
    void deleteKey() const override;

protected:
    OpenRouterKeyStore(std::string service, std::string account, std::shared_ptr<SecretStore> keyring)
        : service_(std::move(service)), account_(std::move(account)), keyring_(std::move(keyring)) {}

private:
    std::string service_;
    std::string account_;
    std::shared_ptr<SecretStore> keyring_;
};

// The same store under the Anthropic key's service.
class AnthropicKeyStore final : public OpenRouterKeyStore {
public:
    AnthropicKeyStore(std::string account, std::shared_ptr<SecretStore> keyring)
        : OpenRouterKeyStore("com.vostrand.tarvik.anthropic", std::move(account), std::move(keyring)) {}
};

}  // namespace tarvik
