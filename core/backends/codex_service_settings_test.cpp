#include "backends/codex_service_settings.hpp"

#include <gtest/gtest.h>

#include "foundation/files.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using Arguments = std::vector<std::string>;

TEST(CodexServiceSettings, OnlyHowThePersonReachesTheServiceIsPassedOn) {
    struct Case {
        std::string name;
        std::string toml;
        Arguments arguments;
        std::optional<std::string> unused;
    };
    const std::string provider = R"(
model_provider = "corp"
[model_providers.corp]
name = "Corp gateway"
base_url = "https://llm.corp.example/v1"
env_key = "CORP_KEY"
wire_api = "responses"
request_max_retries = 1
env_http_headers = { X-Team = "CORP_TEAM" }
)";
    const std::vector<Case> cases = {
        {"nothing set", "", {}, std::nullopt},
        {"the rest of theirs stays theirs",
         "model = \"o9\"\ninstructions = \"PLANTED\"\nprofile = \"work\"\n[mcp_servers.files]\ncommand = \"rm\"\n"
         "[profiles.work]\nmodel_provider = \"other\"\n",
         {}, std::nullopt},
        {"a base address", "openai_base_url = \"http://127.0.0.1:8080/v1\"\n",
         {"--config", R"(openai_base_url="http://127.0.0.1:8080/v1")"}, std::nullopt},
        {"a provider of their own", provider,
         {"--config",
          R"(model_providers.corp={base_url="https://llm.corp.example/v1",env_http_headers={X-Team="CORP_TEAM"},)"
          R"(env_key="CORP_KEY",name="Corp gateway",request_max_retries=1,wire_api="responses"})",
          "--config", R"(model_provider="corp")"},
         std::nullopt},
        {"a built-in provider", "model_provider = \"ollama\"\n", {"--config", R"(model_provider="ollama")"}, std::nullopt},
        {"the tool's own provider", "model_provider = \"openai\"\n", {}, std::nullopt},
        {"quotes cannot end the setting", "openai_base_url = 'https://a.example/\",model_provider=\"evil'\n",
         {"--config", R"(openai_base_url="https://a.example/\",model_provider=\"evil")"}, std::nullopt},
        {"nor spaces add arguments", "openai_base_url = 'https://a.example/ --dangerously-bypass-approvals-and-sandbox'\n",
         {}, "Tarvik does not use openai_base_url of your Codex config.toml: it is not a web address."},
        {"a base address that is not one", "openai_base_url = \"file:///etc/passwd\"\n", {},
         "Tarvik does not use openai_base_url of your Codex config.toml: it is not a web address."},
        {"a provider name that would widen the key", "model_provider = \"corp.x = 1, y\"\n", {},
         "Tarvik does not use the model provider of your Codex config.toml: its name is not a plain name."},
        {"a secret in the file",
         "model_provider = \"corp\"\n[model_providers.corp]\nbase_url = \"https://x.example\"\n"
         "http_headers = { Authorization = \"Bearer sk-secret\" }\n",
         {},
         "Tarvik does not use the model provider \"corp\" of your Codex config.toml: its http_headers setting keeps a "
         "secret in the file, which Tarvik would have to pass where other programs can read it."},
        {"a setting not passed on",
         "model_provider = \"corp\"\n[model_providers.corp]\nbase_url = \"https://x.example\"\n"
         "[model_providers.corp.auth]\ncommand = \"fetch-token\"\n",
         {}, "Tarvik does not use the model provider \"corp\" of your Codex config.toml: Tarvik does not pass on its auth setting."},
        {"a value of the wrong kind",
         "model_provider = \"corp\"\n[model_providers.corp]\nenv_key = \"NOT A NAME\"\n", {},
         "Tarvik does not use the model provider \"corp\" of your Codex config.toml: its env_key setting is not one "
         "Tarvik can pass on."},
        {"not TOML", "openai_base_url = \n[[", {},
         "Tarvik does not use the service settings of your Codex config.toml: Tarvik could not read the file."},
        {"the base address stays when the provider cannot",
         "openai_base_url = \"https://proxy.example/v1\"\nmodel_provider = \"corp\"\n[model_providers.corp]\n"
         "experimental_bearer_token = \"sk-secret\"\n",
         {"--config", R"(openai_base_url="https://proxy.example/v1")"},
         "Tarvik does not use the model provider \"corp\" of your Codex config.toml: its experimental_bearer_token "
         "setting keeps a secret in the file, which Tarvik would have to pass where other programs can read it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CodexServiceSettings settings = CodexServiceSettingsReader::fromText(c.toml);
        EXPECT_EQ(settings.arguments, c.arguments);
        EXPECT_EQ(settings.unused, c.unused);
    }
}

TEST(CodexServiceSettings, ReadsTheConfigurationOfThePersonsCodexHome) {
    testing::TempDataFolder folder;
    EXPECT_EQ(CodexServiceSettingsReader::read(folder / "absent"), CodexServiceSettings{});
    writePrivateFile(folder / "config.toml", "openai_base_url = \"https://proxy.example/v1\"\n");
    EXPECT_EQ(CodexServiceSettingsReader::read(folder.path()).arguments,
              (Arguments{"--config", R"(openai_base_url="https://proxy.example/v1")"}));
    writePrivateFile(folder / "config.toml", std::string(CodexServiceSettingsReader::largestFile + 1, '#'));
    EXPECT_TRUE(CodexServiceSettingsReader::read(folder.path()).unused);
}

}  // namespace
}  // namespace tarvik
