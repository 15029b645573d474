// The key stores over a real Secret Service: gnome-keyring-daemon on a private session bus.

#include "platform/linux/secret_service_store.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/test_desktop.hpp"

namespace tarvik {
namespace {

TEST(SecretServiceStoreTest, StoresReadsReplacesAndDeletesKeys) {
    TARVIK_START_TEST_DESKTOP(desktop, (testing::TestDesktop::Options{.accessibility = false, .keyring = true}));
    auto keyring = std::make_shared<SecretServiceStore>();
    const AnthropicKeyStore anthropic("api-key:/tmp/tarvik-test", keyring);
    const OpenRouterKeyStore openRouter("api-key:/tmp/tarvik-test", keyring);

    EXPECT_EQ(anthropic.read(), std::nullopt);
    EXPECT_NO_THROW(anthropic.deleteKey());
    anthropic.save("sk-ant-first-key-0000000");
    anthropic.save("sk-ant-second-key-000000");
    openRouter.save("sk-or-key-0000000000000");
    EXPECT_EQ(anthropic.read(), "sk-ant-second-key-000000");
    EXPECT_EQ(openRouter.read(), "sk-or-key-0000000000000");
    // Another data folder's account keeps its own keys.
    EXPECT_EQ(AnthropicKeyStore("api-key", keyring).read(), std::nullopt);

    anthropic.deleteKey();
    EXPECT_EQ(anthropic.read(), std::nullopt);
    EXPECT_EQ(openRouter.read(), "sk-or-key-0000000000000");
}

TEST(SecretServiceStoreTest, WithoutASecretServiceNothingIsKept) {
    // No session bus at all: nothing can answer, and nothing may be kept anywhere else. (A bus
    // without the name would start a keyring by activation where one is installed.)
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string previous = saved ? saved : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvik-no-bus", 1);
    const AnthropicKeyStore store("api-key", std::make_shared<SecretServiceStore>());
    try {
        store.save("sk-ant-never-kept-00000000");
        ADD_FAILURE() << "saved without a keyring";
    } catch (const OpenRouterKeyStoreError& error) {
        EXPECT_EQ(error.code(), OpenRouterKeyStoreError::notAvailable) << error.what();
        EXPECT_EQ(std::string(error.what()).find("sk-ant"), std::string::npos);
    }
    if (saved) {
        setenv("DBUS_SESSION_BUS_ADDRESS", previous.c_str(), 1);
    } else {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

}  // namespace
}  // namespace tarvik
