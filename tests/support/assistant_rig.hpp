#pragma once

// A view model rig with the assistant's collaborators: a keyring (in memory unless the test
// hands a real one), a loopback stand-in for the Anthropic and OpenRouter key checks, a scripted
// Codex discovery and OpenRouter model check, and a way to run a view-model coroutine to its end.

#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "backends/openrouter_transport.hpp"
#include "foundation/http.hpp"
#include "support/fake_brain.hpp"
#include "support/fake_secret_store.hpp"
#include "support/http_stand_in.hpp"
#include "support/view_model_rig.hpp"

namespace tarvik::testing {

// Runs `task` on the rig's executor until it ends; its result, or its exception rethrown.
// `eachRound`, where given, runs before each round of the executor (work a test holds back and
// lets go, say).
template <class T>
T finish(ManualExecutor& executor, MainTask<T> task, const std::function<void()>& eachRound = {}) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    [](MainTask<T> running, std::optional<T>& out, std::exception_ptr& failure, bool& ended) -> MainTask<void> {
        try {
            out.emplace(co_await std::move(running));
        } catch (...) {
            failure = std::current_exception();
        }
        ended = true;
    }(std::move(task), result, error, done).detach();
    for (int round = 0; !done && round < 100; ++round) {
        if (eachRound) eachRound();
        if (!done) executor.drainWaiting(1);
    }
    if (!done) throw std::runtime_error("the task did not end");
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

inline void finish(ManualExecutor& executor, MainTask<void> task, const std::function<void()>& eachRound = {}) {
    finish(executor, [](MainTask<void> running) -> MainTask<bool> {
        co_await std::move(running);
        co_return true;
    }(std::move(task)), eachRound);
}

class AssistantRig : public ViewModelRig {
public:
    static constexpr const char* anthropicKey = "sk-ant-api03-first-key-abcd";
    static constexpr const char* openRouterKey = "sk-or-v1-first-key-wxyz";

    AssistantRig() {
        // Keys work and OpenRouter's has no limit unless a test scripts otherwise.
        keyService.respond("GET", "/v1/models", [](const HttpStandIn::Request&) {
            return HttpStandIn::Answer{.status = 200, .body = "{}"};
        });
        keyService.respond("GET", "/api/v1/key", [](const HttpStandIn::Request&) {
            return HttpStandIn::Answer{.status = 200, .body = R"({"data":{"limit":null,"usage":1.5}})"};
        });
    }

    AppViewModel::Collaborators collaborators() {
        AppViewModel::Collaborators c = ViewModelRig::collaborators();
        c.brain = nullptr;
        c.initialCodexHealth = CodexHealthState::Recovering{};
        c.keyStore = std::make_shared<OpenRouterKeyStore>("api-key", keyring);
        c.anthropicKeyStore = std::make_shared<AnthropicKeyStore>("api-key", keyring);
        c.keyStatusSession = std::make_shared<CurlHttpSession>();
        c.anthropicOrigin = keyService.origin();
        c.openRouterOrigin = keyService.origin();
        c.analytics = analytics;
        c.makeBrain = [this](std::stop_token) {
            ++codexDiscoveries;
            return codexResult;
        };
        c.makeKeyBrain = [this](const std::string&, AssistantModel) { return keyBrain; };
        c.makeAnthropicBrain = [this](const std::string&) { return anthropicBrain; };
        c.checkOpenRouterModel = [this](const std::string&, AssistantModel model, std::stop_token) -> std::exception_ptr {
            ++modelChecks;
            const auto found = modelErrors.find(model);
            return found == modelErrors.end() ? nullptr : found->second;
        };
        return c;
    }

    using ViewModelRig::make;
    AppViewModel& make() { return ViewModelRig::make(collaborators()); }

    void storeKeys() {
        keyring->save("com.vostrand.tarvik.anthropic", "api-key", anthropicKey);
        keyring->save("com.vostrand.tarvik.openrouter", "api-key", openRouterKey);
    }

    std::shared_ptr<FakeSecretStore> fakeKeyring = std::make_shared<FakeSecretStore>();
    // The fake unless a test puts a real keyring here before make().
    std::shared_ptr<SecretStore> keyring = fakeKeyring;
    HttpStandIn keyService;
    std::shared_ptr<RecordingAnalyticsSink> analytics = std::make_shared<RecordingAnalyticsSink>();
    std::shared_ptr<FakeBrain> codexBrain = std::make_shared<FakeBrain>();
    std::shared_ptr<FakeBrain> keyBrain = std::make_shared<FakeBrain>();
    std::shared_ptr<FakeBrain> anthropicBrain = std::make_shared<FakeBrain>();
    BrainDiscoveryResult codexResult = BrainDiscoveryResult::Ready{codexBrain};
    std::map<AssistantModel, std::exception_ptr> modelErrors;
    std::atomic<int> codexDiscoveries = 0;
    std::atomic<int> modelChecks = 0;
};

inline std::exception_ptr openRouterFailure(OpenRouterError error) { return std::make_exception_ptr(error); }

}  // namespace tarvik::testing
