#include "activity/workspace_notifications.hpp"

#include <vector>

namespace tarvik {

WorkspaceObservation& WorkspaceObservation::operator=(WorkspaceObservation&& other) noexcept {
    if (this != &other) {
        end();
        remove_ = std::exchange(other.remove_, {});
    }
    return *this;
}

void WorkspaceObservation::end() {
    if (std::function<void()> remove = std::exchange(remove_, {})) remove();
}

WorkspaceObservation WorkspaceObservers::add(WorkspaceNotificationCenter::Observer observer) {
    uint64_t id = 0;
    {
        std::lock_guard lock(state_->mutex);
        id = state_->nextID++;
        state_->observers.emplace(id, std::make_shared<WorkspaceNotificationCenter::Observer>(std::move(observer)));
    }
    return WorkspaceObservation([weakState = std::weak_ptr<State>(state_), id] {
        if (const std::shared_ptr<State> state = weakState.lock()) {
            std::lock_guard lock(state->mutex);
            state->observers.erase(id);
        }
    });
}

void WorkspaceObservers::notify(WorkspaceNotification notification,
                                const std::optional<FrontmostApplicationContext>& application) const {
    std::vector<std::shared_ptr<WorkspaceNotificationCenter::Observer>> receivers;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& [id, observer] : state_->observers) receivers.push_back(observer);
    }
    for (const auto& observer : receivers) (*observer)(notification, application);
}

size_t WorkspaceObservers::count() const {
    std::lock_guard lock(state_->mutex);
    return state_->observers.size();
}

}  // namespace tarvik
