#pragma once

// A small observer list: the view model tells its observers, on the main thread, which
// published value changed. The Qt adapter connects one observer and re-emits Qt signals.

#include <cstdint>
#include <functional>
#include <map>

namespace tarvik {

template <class... Args>
class ViewModelSignal {
public:
    using Observer = std::function<void(Args...)>;

    // Returns the id that disconnect takes.
    uint64_t connect(Observer observer) {
        observers_.emplace(++lastID_, std::move(observer));
        return lastID_;
    }
    void disconnect(uint64_t id) { observers_.erase(id); }

    // Calls each observer in the order connected; an observer may disconnect itself.
    void emit(Args... args) const {
        const auto observers = observers_;
        for (const auto& [id, observer] : observers) observer(args...);
    }

private:
    std::map<uint64_t, Observer> observers_;
    uint64_t lastID_ = 0;
};

}  // namespace tarvik
