// The chat's reach into the stored conversation: earlier pages put in front of the kept messages,
// and a search over every stored message. Both read after the database writes queued before
// them (so a message just sent is found) and away from the main thread.

#include <unordered_set>

#include "foundation/text.hpp"
#include "viewmodel/app_view_model.hpp"
#include "viewmodel/thrown_error.hpp"

namespace tarvik {
namespace {

constexpr int64_t earlierPageSize = 50;
constexpr int64_t searchLimit = 50;

struct SearchCanceled : std::exception {
    const char* what() const noexcept override { return "The search was replaced."; }
};

}  // namespace

void AppViewModel::loadEarlierMessages() {
    assertOnMain();
    if (!canLoadEarlierMessages_ || isLoadingEarlierMessages_ || state_.conversation.empty()) return;
    const Uuid anchor = state_.conversation.front().id;
    isLoadingEarlierMessages_ = true;
    publish(ViewModelField::isLoadingEarlierMessages);
    [](AppViewModel* model, std::weak_ptr<bool> alive, Uuid anchorID) -> MainTask<void> {
        std::shared_ptr<TarvikMemoryStoring> owner = model->collaborators_.memoryStore;
        TarvikMemoryStoring* store = owner.get();
        std::vector<ChatMessage> page;
        bool failed = false;
        try {
            co_await model->writes_->waitForTail();
            if (alive.expired()) co_return;
            if (store) {
                page = co_await runBlocking(model->collaborators_.runner, model->main_,
                                            [store, anchorID] { return store->messages(anchorID, earlierPageSize); });
            }
        } catch (...) {
            failed = true;
        }
        if (alive.expired()) co_return;
        if (failed) {
            model->setStatusMessage("Tarvik couldn't load earlier messages. Try again.");
        } else {
            // A short page is the last: counted before the repeats are dropped.
            const bool fullPage = static_cast<int64_t>(page.size()) == earlierPageSize;
            std::unordered_set<Uuid> present;
            for (const ChatMessage& message : model->state_.conversation) present.insert(message.id);
            std::erase_if(page, [&](const ChatMessage& message) { return present.contains(message.id); });
            if (fullPage != model->canLoadEarlierMessages_) {
                model->canLoadEarlierMessages_ = fullPage;
                model->publish(ViewModelField::canLoadEarlierMessages);
            }
            model->state_.conversation.insert(model->state_.conversation.begin(), page.begin(), page.end());
            model->publish(ViewModelField::state);
            if (!page.empty()) {
                model->earlierMessagesAnchorID_ = anchorID;
                model->publish(ViewModelField::earlierMessagesAnchorID);
            }
        }
        model->isLoadingEarlierMessages_ = false;
        model->publish(ViewModelField::isLoadingEarlierMessages);
    }(this, alive_, anchor)
                                                                     .detach();
}

void AppViewModel::searchMessages(const std::string& typed) {
    assertOnMain();
    if (messageSearchStop_) messageSearchStop_->request_stop();
    messageSearchStop_.reset();
    const std::string text = text::trimmingWhiteSpaceAndNewlines(typed);
    if (text.empty()) {
        messageSearchRequestID_.reset();
        messageSearchResults_.clear();
        publish(ViewModelField::messageSearchResults);
        isSearchingMessages_ = false;
        publish(ViewModelField::isSearchingMessages);
        return;
    }
    const Uuid requestID = Uuid::random();
    messageSearchRequestID_ = requestID;
    isSearchingMessages_ = true;
    publish(ViewModelField::isSearchingMessages);
    messageSearchStop_.emplace();
    [](AppViewModel* model, std::weak_ptr<bool> alive, Uuid id, std::string searched,
       std::stop_token stop) -> MainTask<void> {
        std::shared_ptr<TarvikMemoryStoring> owner = model->collaborators_.memoryStore;
        TarvikMemoryStoring* store = owner.get();
        const std::string* query = &searched;
        std::vector<ChatMessage> found;
        std::exception_ptr failure;
        try {
            co_await model->writes_->waitForTail();
            if (alive.expired()) co_return;
            if (stop.stop_requested()) throw SearchCanceled();
            if (store) {
                found = co_await runBlocking(model->collaborators_.runner, model->main_, [store, query] {
                    return store->searchMessages(*query, std::nullopt, std::nullopt, searchLimit);
                });
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.expired() || thrownAs<SearchCanceled>(failure)) co_return;
        // A newer search owns the fields, whatever this one found.
        if (model->messageSearchRequestID_ != id) co_return;
        if (failure) {
            model->setStatusMessage("Tarvik couldn't search your conversation. Try again.");
            found.clear();
        }
        model->messageSearchResults_ = std::move(found);
        model->publish(ViewModelField::messageSearchResults);
        model->isSearchingMessages_ = false;
        model->publish(ViewModelField::isSearchingMessages);
        model->messageSearchStop_.reset();
    }(this, alive_, requestID, text, messageSearchStop_->get_token())
                                                             .detach();
}

}  // namespace tarvik
