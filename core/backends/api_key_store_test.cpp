#include "backends/api_key_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/fake_secret_store.hpp"

namespace tarvik {
namespace {

TEST(ApiKeyStoreTest, TheTwoKeysAreSeparateItemsOfOneAccount) {
    auto keyring = std::make_shared<testing::FakeSecretStore>();
    const OpenRouterKeyStore openRouter("api-key", keyring);
    const AnthropicKeyStore anthropic("api-key", keyring);
    EXPECT_EQ(openRouter.service(), "com.vostrand.tarvik.openrouter");
    EXPECT_EQ(anthropic.service(), "com.vostrand.tarvik.anthropic");

    EXPECT_EQ(openRouter.read(), std::nullopt);
    EXPECT_NO_THROW(openRouter.deleteKey());
    openRouter.save("sk-or-first");
    openRouter.save("sk-or-second");
    anthropic.save("sk-ant-key");
    EXPECT_EQ(keyring->itemCount(), 2u);
    EXPECT_EQ(openRouter.read(), "sk-or-second");
    anthropic.deleteKey();
    EXPECT_EQ(anthropic.read(), std::nullopt);
    EXPECT_EQ(openRouter.read(), "sk-or-second");
}

TEST(ApiKeyStoreTest, KeyringFailuresReachTheCallerWithoutTheKey) {
    auto keyring = std::make_shared<testing::FakeSecretStore>();
    const AnthropicKeyStore store("api-key", keyring);
    keyring->save(store.service(), store.account(), "\xff\xfe");
    EXPECT_THROW(
        {
            try {
                store.read();
            } catch (const OpenRouterKeyStoreError& error) {
                EXPECT_EQ(error, OpenRouterKeyStoreError::invalidData());
                throw;
            }
        },
        OpenRouterKeyStoreError);
    // A later save replaces the unreadable item.
    store.save("sk-ant-replacement");
    EXPECT_EQ(store.read(), "sk-ant-replacement");

    keyring->failWith(OpenRouterKeyStoreError::keychain(OpenRouterKeyStoreError::notAvailable, "no bus"));
    try {
        store.save("sk-ant-secret-value");
        ADD_FAILURE();
    } catch (const OpenRouterKeyStoreError& error) {
        EXPECT_EQ(error.code(), OpenRouterKeyStoreError::notAvailable);
        EXPECT_EQ(std::string(error.what()).find("sk-ant"), std::string::npos);
    }
}

TEST(ApiKeyStoreTest, AccountNamesFollowTheDataFolder) {
    EXPECT_EQ(OpenRouterKeyStore::account(std::nullopt), "api-key");
    EXPECT_EQ(OpenRouterKeyStore::account(""), "api-key");
    EXPECT_EQ(OpenRouterKeyStore::account("/Users/sam/Work/../Data/"), "api-key:/Users/sam/Data");
    EXPECT_EQ(OpenRouterKeyStore::account("/a/./b"), "api-key:/a/b");
    EXPECT_EQ(OpenRouterKeyStore::account("relative/folder"),
              "api-key:" + (std::filesystem::current_path() / "relative/folder").string());
}

}  // namespace
}  // namespace tarvik
