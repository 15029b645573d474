#include "model/tarvik_preferences.hpp"

#include <algorithm>

#include "model/blocked_domain.hpp"

namespace tarvik {

int64_t HistoryRetention::normalizedDays(int64_t days) { return days == 30 || days == 60 ? days : 90; }

Date HistoryRetention::cutoff(int64_t days, Date now) {
    return now.addingSeconds(-static_cast<double>(normalizedDays(days)) * 86'400);
}

PetPosition PetPosition::decode(const JsonReader& reader) {
    return {
        .x = reader.decode<double>("x"),
        .y = reader.decode<double>("y"),
        .screenIdentifier = reader.decodeIfPresent<std::string>("screenIdentifier"),
    };
}

Json PetPosition::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "x", x);
    encoder.put(object, "y", y);
    encoder.putIfPresent(object, "screenIdentifier", screenIdentifier);
    return object;
}

BlockedApplication BlockedApplication::decode(const JsonReader& reader) {
    return {
        .bundleIdentifier = reader.decodeIfPresent<std::string>("bundleIdentifier"),
        .displayName = reader.decode<std::string>("displayName"),
    };
}

Json BlockedApplication::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.putIfPresent(object, "bundleIdentifier", bundleIdentifier);
    encoder.put(object, "displayName", displayName);
    return object;
}

TarvikPreferences TarvikPreferences::make(bool petVisible, bool screenAwarenessConsented,
                                          std::optional<Date> observationPausedUntil,
                                          std::optional<PetPosition> petPosition,
                                          std::vector<BlockedApplication> blockedApplications,
                                          std::vector<std::string> blockedDomains, int64_t historyRetentionDays,
                                          std::optional<int64_t> onboardingCompletedVersion,
                                          std::optional<std::string> onboardingLastStep,
                                          std::string assistantSourceRawValue, bool assistantHasWorked,
                                          bool checksForUpdates) {
    TarvikPreferences preferences;
    preferences.petVisible = petVisible;
    preferences.screenAwarenessConsented = screenAwarenessConsented;
    preferences.observationPausedUntil = observationPausedUntil;
    preferences.petPosition = std::move(petPosition);
    preferences.blockedApplications = std::move(blockedApplications);
    preferences.blockedDomains = std::move(blockedDomains);
    preferences.historyRetentionDays = HistoryRetention::normalizedDays(historyRetentionDays);
    preferences.onboardingCompletedVersion = onboardingCompletedVersion;
    preferences.onboardingLastStep = std::move(onboardingLastStep);
    preferences.assistantSourceRawValue = std::move(assistantSourceRawValue);
    preferences.assistantHasWorked = assistantHasWorked;
    preferences.checksForUpdates = checksForUpdates;
    return preferences;
}

TarvikPreferences TarvikPreferences::fresh() {
    return make(true, false, std::nullopt, std::nullopt, {}, {}, 90, std::nullopt, std::nullopt, "chatgpt", false,
                true);
}

std::vector<PriorityLine> TarvikPreferences::priorities() const { return priorityLines.value_or(std::vector<PriorityLine>{}); }

void TarvikPreferences::setPriorities(std::vector<PriorityLine> lines) {
    if (lines.empty()) {
        priorityLines.reset();
    } else {
        priorityLines = std::move(lines);
    }
}

AssistantSource TarvikPreferences::assistantSource() const {
    if (assistantSourceRawValue == "key") return AssistantSource::key;
    if (assistantSourceRawValue == "anthropic") return AssistantSource::anthropic;
    return AssistantSource::chatGPT;
}

void TarvikPreferences::setAssistantSource(AssistantSource source) {
    assistantSourceRawValue = std::string(rawValue(source));
}

AssistantModel TarvikPreferences::openRouterModel() const {
    return openRouterModelRawValue == "haiku" ? AssistantModel::haiku : AssistantModel::luna;
}

void TarvikPreferences::setOpenRouterModel(AssistantModel model) { openRouterModelRawValue = std::string(rawValue(model)); }

bool TarvikPreferences::needsOnboarding() const {
    return !onboardingCompletedVersion || *onboardingCompletedVersion < TarvikOnboarding::currentVersion;
}

bool TarvikPreferences::mayCheckForUpdates() const { return onboardingCompletedVersion.has_value(); }

bool TarvikPreferences::shouldCaptureObservations(Date now) {
    if (!observationPausedUntil) return true;
    if (*observationPausedUntil > now) return false;
    observationPausedUntil.reset();
    return true;
}

namespace {

std::vector<BlockedApplication> readBlockedApplications(const JsonReader& reader) {
    if (reader.contains("blockedApps")) return reader.decode<std::vector<BlockedApplication>>("blockedApps");
    // Older files kept names only.
    std::vector<BlockedApplication> applications;
    for (std::string& name : reader.decodeOr<std::vector<std::string>>("blockedApplications", {})) {
        applications.push_back({.bundleIdentifier = std::nullopt, .displayName = std::move(name)});
    }
    return applications;
}

std::vector<std::string> readBlockedDomains(const JsonReader& reader) {
    std::vector<std::string> hosts;
    if (!reader.contains("blockedDomains")) return hosts;
    const JsonReader rules = reader.at("blockedDomains");
    for (const std::string& rule : rules.read<std::vector<std::string>>()) {
        std::string host;
        try {
            host = BlockedDomain::parse(rule).host;
        } catch (const BlockedDomainError&) {
            rules.fail("Invalid blocked website rule.");
        }
        if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(std::move(host));
    }
    return hosts;
}

}  // namespace

TarvikPreferences TarvikPreferences::decode(const JsonReader& reader) {
    TarvikPreferences preferences;
    preferences.petVisible = reader.decode<bool>("petVisible");
    preferences.screenAwarenessConsented = reader.decodeOr<bool>("screenAwarenessConsented", false);
    preferences.observationPausedUntil = reader.decodeIfPresent<Date>("observationPausedUntil");
    preferences.petPosition = reader.decodeIfPresent<PetPosition>("petPosition");
    preferences.blockedApplications = readBlockedApplications(reader);
    preferences.blockedDomains = readBlockedDomains(reader);
    preferences.historyRetentionDays = HistoryRetention::normalizedDays(reader.decodeOr<int64_t>("historyRetentionDays", 90));
    preferences.onboardingCompletedVersion = reader.decodeIfPresent<int64_t>("onboardingCompletedVersion");
    preferences.onboardingLastStep = reader.decodeIfPresent<std::string>("onboardingLastStep");
    preferences.assistantSourceRawValue = reader.decodeOr<std::string>("assistantSourceRawValue", "chatgpt");
    preferences.firstRunGuideStartedAt = reader.decodeIfPresent<Date>("firstRunGuideStartedAt");
    preferences.firstRealRowSeenAt = reader.decodeIfPresent<Date>("firstRealRowSeenAt");
    preferences.firstRunExampleRowsHidden = reader.decodeIfPresent<bool>("firstRunExampleRowsHidden");
    // Files from before this mark existed: the assistant has worked if setup was ever completed
    // or screen reading was consented to.
    preferences.assistantHasWorked = reader.decodeIfPresent<bool>("assistantHasWorked")
                                         .value_or(preferences.onboardingCompletedVersion.has_value() ||
                                                   preferences.screenAwarenessConsented);
    preferences.checksForUpdates = reader.decodeOr<bool>("checksForUpdates", true);
    preferences.openRouterModelRawValue = reader.decodeIfPresent<std::string>("openRouterModel");
    preferences.agentConnections = reader.decodeIfPresent<std::vector<AgentConnection>>("agentConnections");
    if (reader.has("priorityLines")) preferences.setPriorities(reader.decodeLossyArray<PriorityLine>("priorityLines"));
    preferences.contactAsk = reader.decodeIfReadable<ContactAskState>("contactAsk");
    return preferences;
}

Json TarvikPreferences::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "petVisible", petVisible);
    encoder.put(object, "screenAwarenessConsented", screenAwarenessConsented);
    encoder.putIfPresent(object, "observationPausedUntil", observationPausedUntil);
    encoder.putIfPresent(object, "petPosition", petPosition);
    encoder.put(object, "blockedApps", blockedApplications);
    encoder.put(object, "blockedDomains", blockedDomains);
    encoder.put(object, "historyRetentionDays", historyRetentionDays);
    encoder.putIfPresent(object, "onboardingCompletedVersion", onboardingCompletedVersion);
    encoder.putIfPresent(object, "onboardingLastStep", onboardingLastStep);
    encoder.put(object, "assistantSourceRawValue", assistantSourceRawValue);
    encoder.putIfPresent(object, "firstRunGuideStartedAt", firstRunGuideStartedAt);
    encoder.putIfPresent(object, "firstRealRowSeenAt", firstRealRowSeenAt);
    encoder.putIfPresent(object, "firstRunExampleRowsHidden", firstRunExampleRowsHidden);
    encoder.put(object, "assistantHasWorked", assistantHasWorked);
    encoder.put(object, "checksForUpdates", checksForUpdates);
    encoder.putIfPresent(object, "openRouterModel", openRouterModelRawValue);
    encoder.putIfPresent(object, "agentConnections", agentConnections);
    encoder.putIfPresent(object, "priorityLines", priorityLines);
    encoder.putIfPresent(object, "contactAsk", contactAsk);
    return object;
}

}  // namespace tarvik
