#include "support/fake_capture_providers.hpp"

namespace tarvik::testing {

void ScriptedContentReader::answer(Read read) {
    std::lock_guard lock(mutex_);
    read_ = std::move(read);
}

void ScriptedContentReader::answer(AccessibilityWindowContent content) {
    answer([content = std::move(content)](const std::function<void()>&) { return content; });
}

std::vector<int32_t> ScriptedContentReader::readProcesses() const {
    std::lock_guard lock(mutex_);
    return processes_;
}

std::vector<BrowserDomainCapturePolicy> ScriptedContentReader::domainPolicies() const {
    std::lock_guard lock(mutex_);
    return policies_;
}

AccessibilityWindowContent ScriptedContentReader::readContent(int32_t processIdentifier,
                                                              const BrowserDomainCapturePolicy& domainPolicy,
                                                              std::stop_token stop) {
    try {
        return readContent(processIdentifier, domainPolicy, [] {}, stop);
    } catch (const AccessibilityRetriedReadError& retried) {
        throw retried.error();
    }
}

AccessibilityWindowContent ScriptedContentReader::readContent(int32_t processIdentifier,
                                                              const BrowserDomainCapturePolicy& domainPolicy,
                                                              const std::function<void()>& beforeRetry, std::stop_token) {
    Read read;
    {
        std::lock_guard lock(mutex_);
        processes_.push_back(processIdentifier);
        policies_.push_back(domainPolicy);
        read = read_;
    }
    ++reads_;
    if (!read) throw ScreenObserverError::noAccessibleWindow();
    return read(beforeRetry);
}

bool ScriptedContentReader::enableManualAccessibility(int32_t) { return acceptsManualAccessibility.answer(); }

void ScriptedBackgroundReader::answer(int32_t processIdentifier, Read read) {
    std::lock_guard lock(mutex_);
    reads_[processIdentifier] = std::move(read);
}

void ScriptedBackgroundReader::answer(int32_t processIdentifier, std::vector<AccessibilityWindowContent> windows) {
    answer(processIdentifier,
           [windows = std::move(windows)](const BrowserDomainCapturePolicy&, std::stop_token) { return windows; });
}

std::vector<AccessibilityWindowContent> ScriptedBackgroundReader::readContents(int32_t processIdentifier,
                                                                               const BrowserDomainCapturePolicy& domainPolicy,
                                                                               const std::optional<std::string>& foregroundWindowIdentifier,
                                                                               std::stop_token stop) {
    Read read;
    {
        std::lock_guard lock(mutex_);
        processes_.push_back(processIdentifier);
        foregroundWindowsTold_[processIdentifier] = foregroundWindowIdentifier;
        if (const auto found = reads_.find(processIdentifier); found != reads_.end()) read = found->second;
    }
    if (!read) return {};
    return read(domainPolicy, stop);
}

std::vector<int32_t> ScriptedBackgroundReader::readProcesses() const {
    std::lock_guard lock(mutex_);
    return processes_;
}

std::map<int32_t, std::optional<std::string>> ScriptedBackgroundReader::foregroundWindowsTold() const {
    std::lock_guard lock(mutex_);
    return foregroundWindowsTold_;
}

}  // namespace tarvik::testing
