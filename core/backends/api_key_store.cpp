#include "backends/api_key_store.hpp"

#include <filesystem>

#include "foundation/text.hpp"

namespace tarvik {

OpenRouterKeyStoreError OpenRouterKeyStoreError::keychain(int32_t code, const std::string& reason) {
    if (code == notAvailable) {
        return {Case::keychain, code,
                "No keyring is available (no Secret Service answers), so Tarvik cannot keep an API key. " + reason};
    }
    return {Case::keychain, code, "The keyring refused the request (error " + std::to_string(code) + "): " + reason};
}

OpenRouterKeyStoreError OpenRouterKeyStoreError::invalidData() {
    return {Case::invalidData, 0, "The keyring holds an API key that is not text."};
}

std::string OpenRouterKeyStore::account(const std::optional<std::string>& dataDirectory) {
    if (!dataDirectory || dataDirectory->empty()) return std::string(defaultAccount);
    std::error_code ignored;
    std::filesystem::path path = std::filesystem::path(*dataDirectory);
    if (path.is_relative()) path = std::filesystem::current_path(ignored) / path;
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return std::string(defaultAccount) + ":" + text;
}

std::optional<std::string> OpenRouterKeyStore::read() const {
    std::optional<std::string> secret = keyring_->read(service_, account_);
    if (secret && !text::isValidUtf8(*secret)) throw OpenRouterKeyStoreError::invalidData();
    return secret;
}

void OpenRouterKeyStore::save(std::string_view key) const { keyring_->save(service_, account_, key); }

void OpenRouterKeyStore::deleteKey() const { keyring_->remove(service_, account_); }

}  // namespace tarvik
