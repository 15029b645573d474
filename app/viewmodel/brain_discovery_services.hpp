#pragma once

// The view model's assistant operations share these; nothing outside the view model includes it.

#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "backends/api_key_store.hpp"
#include "foundation/http.hpp"
#include "viewmodel/brain_discovery.hpp"

namespace tarvik {

// What a discovery needs, copied once at construction so that a running discovery never
// touches the view model.
struct BrainDiscoveryServices {
    std::function<BrainDiscoveryResult(std::stop_token)> makeBrain;
    std::function<std::shared_ptr<BrainServing>(const std::string&, AssistantModel)> makeKeyBrain;
    std::function<std::shared_ptr<BrainServing>(const std::string&)> makeAnthropicBrain;
    std::function<std::exception_ptr(const std::string&, AssistantModel, std::stop_token)> checkOpenRouterModel;
    std::shared_ptr<OpenRouterKeyStoring> keyStore;
    std::shared_ptr<OpenRouterKeyStoring> anthropicKeyStore;
    std::shared_ptr<HttpSession> keyStatusSession;
    std::string anthropicOrigin;
    std::string openRouterOrigin;
};

}  // namespace tarvik
