#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "brain/brain_serving.hpp"

namespace tarvik::testing {

// A brain service that answers from a script and records what it was asked. Thread-safe, since
// callers use it from worker threads.
class FakeBrain : public BrainServing {
public:
    using BrainServing::reason;

    // The next answer, or the exception the next call throws. When the script is empty the call
    // gets an empty answer.
    void answerWith(BrainResponse response) {
        std::lock_guard lock(mutex_);
        script_.push_back(std::move(response));
    }
    void failWith(std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        script_.push_back(std::move(error));
    }

    // Builds the prompt `prepare` gives; without it `prepare` builds none, like the default.
    void setPromptBuilder(std::function<std::string(const BrainRequest&, Date)> builder) {
        std::lock_guard lock(mutex_);
        promptBuilder_ = std::move(builder);
    }

    // Runs while each request is being answered, before the answer is taken from the script:
    // a test changes the world here as if it changed during the model call.
    void whileAnswering(std::function<void(const BrainRequest&)> hook) {
        std::lock_guard lock(mutex_);
        whileAnswering_ = std::move(hook);
    }

    BrainResponse reason(const BrainRequest& request, BrainStateSnapshot state, Date now, std::stop_token) override {
        std::function<void(const BrainRequest&)> hook;
        {
            std::lock_guard lock(mutex_);
            hook = whileAnswering_;
        }
        if (hook) hook(request);
        std::lock_guard lock(mutex_);
        asked_.push_back({request, now, std::move(state)});
        if (script_.empty()) return BrainResponse{};
        auto next = std::move(script_.front());
        script_.pop_front();
        if (auto* error = std::get_if<std::exception_ptr>(&next)) std::rethrow_exception(*error);
        return std::get<BrainResponse>(std::move(next));
    }

    PreparedBrainRequest prepare(const BrainRequest& request, BrainStateSnapshot state, Date now,
                                 std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        ++prepareCount_;
        if (!promptBuilder_) {
            lock.unlock();
            return BrainServing::prepare(request, std::move(state), now, std::move(stop));
        }
        return {.request = request, .state = std::move(state), .now = now, .prompt = promptBuilder_(request, now)};
    }

    // The next watch check's answer, or the exception it throws; an empty script answers
    // cant_tell.
    void answerWatchCheckWith(WatchCompletionResponse response) {
        std::lock_guard lock(mutex_);
        watchScript_.push_back(std::move(response));
    }
    void failWatchCheckWith(std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        watchScript_.push_back(std::move(error));
    }
    WatchCompletionResponse checkWatch(const WatchCompletionRequest& request, Date, std::stop_token) override {
        std::lock_guard lock(mutex_);
        checkedWatches_.push_back(request);
        if (watchScript_.empty()) return {.verdict = WatchCompletionVerdict::cantTell, .announcement = std::nullopt};
        auto next = std::move(watchScript_.front());
        watchScript_.pop_front();
        if (auto* error = std::get_if<std::exception_ptr>(&next)) std::rethrow_exception(*error);
        return std::get<WatchCompletionResponse>(std::move(next));
    }
    std::vector<WatchCompletionRequest> checkedWatches() const {
        std::lock_guard lock(mutex_);
        return checkedWatches_;
    }

    std::string modelVersion(BrainPurpose purpose) const override {
        return "fake:" + std::string(rawValue(purpose));
    }

    // The next first-look answers, or the error the next first look throws.
    void answerFirstResultWith(FirstResultResponse response) {
        std::lock_guard lock(mutex_);
        firstResults_.push_back(std::move(response));
    }
    void failFirstResultWith(std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        firstResults_.push_back(std::move(error));
    }

    FirstResultResponse findFirstResult(const FirstResultRequest&, std::stop_token) override {
        std::lock_guard lock(mutex_);
        if (firstResults_.empty()) return FirstResultResponse::none();
        auto next = std::move(firstResults_.front());
        firstResults_.pop_front();
        if (auto* error = std::get_if<std::exception_ptr>(&next)) std::rethrow_exception(*error);
        return std::get<FirstResultResponse>(std::move(next));
    }

    void cancelCurrent() override {
        std::lock_guard lock(mutex_);
        ++cancelCount_;
    }

    struct Asked {
        BrainRequest request;
        Date now;
        // The state the call was made against.
        BrainStateSnapshot state;
    };
    std::vector<Asked> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    int prepareCount() const {
        std::lock_guard lock(mutex_);
        return prepareCount_;
    }
    int cancelCount() const {
        std::lock_guard lock(mutex_);
        return cancelCount_;
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::variant<BrainResponse, std::exception_ptr>> script_;
    std::function<std::string(const BrainRequest&, Date)> promptBuilder_;
    std::function<void(const BrainRequest&)> whileAnswering_;
    std::deque<std::variant<FirstResultResponse, std::exception_ptr>> firstResults_;
    std::vector<Asked> asked_;
    std::deque<std::variant<WatchCompletionResponse, std::exception_ptr>> watchScript_;
    std::vector<WatchCompletionRequest> checkedWatches_;
    int prepareCount_ = 0;
    int cancelCount_ = 0;
};

}  // namespace tarvik::testing
