#include "background/background_engine_pass.hpp"

#include "backup/backup_manifest.hpp"
#include "model/assistant_source.hpp"

namespace tarvik {

void recordEnginePass(AnalyticsSink* sink, const TarvikPreferences& preferences, AnalyticsEnginePass pass,
                      double seconds, int64_t rows, AnalyticsEngineOutcome outcome,
                      std::optional<AnalyticsPromptSize> prompt) {
    if (!sink) return;
    const std::string_view model = AssistantSources::model(preferences.assistantSource(), preferences.openRouterModel());
    sink->record(AnalyticsEvent::EnginePass{.pass = pass,
                                            .seconds = seconds,
                                            .rows = rows,
                                            .outcome = outcome,
                                            .model = analyticsModel(model),
                                            .prompt = prompt});
}

std::string failureTypeName(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return errorTypeName(failure);
    } catch (...) {
        return "unknown";
    }
}

}  // namespace tarvik
