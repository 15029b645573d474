// The keyring's answers from fuzz input, as the Secret Service store gets them through libsecret:
// the first line is the name of a D-Bus error answer and the second its message, made into the
// error GDBus hands over (a known name to its own domain and code, an unknown one to a D-Bus
// error of its own); the rest is a looked-up secret's bytes, read through the key store, which
// refuses what is not text. Every answer becomes an error a person can read or a secret; nothing
// crashes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include "platform/linux/secret_service_store.hpp"

namespace {

// The secret as the lookup gave it, for the key store's own check of it.
class AnsweredSecret final : public tarvik::SecretStore {
public:
    explicit AnsweredSecret(std::optional<std::string> secret) : secret_(std::move(secret)) {}
    std::optional<std::string> read(std::string_view, std::string_view) override { return secret_; }
    void save(std::string_view, std::string_view, std::string_view) override {}
    void remove(std::string_view, std::string_view) override {}

private:
    std::optional<std::string> secret_;
};

std::string_view nextLine(std::string_view& input) {
    const size_t feed = input.find('\n');
    const std::string_view line = input.substr(0, feed);
    input.remove_prefix(feed == std::string_view::npos ? input.size() : feed + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    // libsecret's own error names are known to GDBus once its domain is made.
    static const GQuark secretDomain = SECRET_ERROR;
    (void)secretDomain;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string name(nextLine(input));
    const std::string message(nextLine(input));

    GError* error = g_dbus_error_new_for_dbus_error(name.c_str(), message.c_str());
    g_dbus_error_strip_remote_error(error);
    (void)std::string(SecretServiceStore::keyringError(*error).what());
    g_error_free(error);

    SecretValue* value = secret_value_new(input.data(), static_cast<gssize>(input.size()), "text/plain");
    const OpenRouterKeyStore store("api-key", std::make_shared<AnsweredSecret>(SecretServiceStore::secretOf(value)));
    secret_value_unref(value);
    try {
        (void)store.read();
    } catch (const OpenRouterKeyStoreError&) {
    }
    return 0;
}
