#include "platform/linux/secret_service_store.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <string>

namespace tarvik {

namespace {

constexpr const char* applicationID = "com.vostrand.tarvik";

const SecretSchema* schema() {
    static const SecretSchema made = {
        "com.vostrand.tarvik.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &made;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

[[noreturn]] void fail(GError* raw) {
    const std::unique_ptr<GError, ErrorFree> error(raw);
    throw SecretServiceStore::keyringError(*error);
}

}  // namespace

// A keyring failure as the key stores report it; a Secret Service that is not there (no session
// bus, or nobody owning the name) is told apart so the person learns why no key can be kept.
OpenRouterKeyStoreError SecretServiceStore::keyringError(const GError& error) {
    const bool missing = error.domain == G_DBUS_ERROR &&
                         (error.code == G_DBUS_ERROR_SERVICE_UNKNOWN || error.code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
                          error.code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND || error.code == G_DBUS_ERROR_NO_SERVER);
    const bool noBus = error.domain == G_IO_ERROR || error.domain == G_SPAWN_ERROR;
    const std::string message = error.message ? error.message : "";
    if (missing || noBus) return OpenRouterKeyStoreError::keychain(OpenRouterKeyStoreError::notAvailable, message);
    return OpenRouterKeyStoreError::keychain(error.code, message);
}

std::optional<std::string> SecretServiceStore::secretOf(SecretValue* value) {
    if (!value) return std::nullopt;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    return std::string(bytes, length);
}

SecretServiceStore::SecretServiceStore(std::stop_token quit) : cancellable_(g_cancellable_new()) {
    GCancellable* cancellable = cancellable_;
    onQuit_.emplace(std::move(quit), std::function<void()>([cancellable] { g_cancellable_cancel(cancellable); }));
}

SecretServiceStore::~SecretServiceStore() {
    onQuit_.reset();
    g_object_unref(cancellable_);
}

std::optional<std::string> SecretServiceStore::read(std::string_view service, std::string_view account) {
    const std::string serviceText(service);
    const std::string accountText(account);
    GError* error = nullptr;
    SecretValue* value =
        secret_password_lookup_binary_sync(schema(), cancellable_, &error, "application", applicationID, "service",
                                           serviceText.c_str(), "account", accountText.c_str(), nullptr);
    if (error) fail(error);
    std::optional<std::string> secret = secretOf(value);
    if (value) secret_value_unref(value);
    return secret;
}

void SecretServiceStore::save(std::string_view service, std::string_view account, std::string_view secret) {
    const std::string serviceText(service);
    const std::string accountText(account);
    const std::string label = "Tarvik API key (" + serviceText + ")";
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("application"), const_cast<char*>(applicationID));
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(serviceText.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(accountText.c_str()));
    GError* error = nullptr;
    // An item stored with the same attributes replaces the one before, so there is one per key.
    secret_password_storev_binary_sync(schema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), value, cancellable_,
                                       &error);
    g_hash_table_unref(attributes);
    secret_value_unref(value);
    if (error) fail(error);
}

void SecretServiceStore::remove(std::string_view service, std::string_view account) {
    const std::string serviceText(service);
    const std::string accountText(account);
    GError* error = nullptr;
    secret_password_clear_sync(schema(), cancellable_, &error, "application", applicationID, "service",
                               serviceText.c_str(), "account", accountText.c_str(), nullptr);
    if (error) fail(error);
}

}  // namespace tarvik
