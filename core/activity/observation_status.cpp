#include "activity/observation_status.hpp"

#include "capture/screen_observer_error.hpp"
#include "lifecycle/screen_reading_pause.hpp"

namespace tarvik {

std::optional<Date> ObservationStatus::lastObservationAt() const {
    if (const auto* connected = std::get_if<Connected>(&value)) return connected->lastObservationAt;
    if (const auto* waiting = std::get_if<WaitingForReadableContent>(&value)) return waiting->lastObservationAt;
    return std::nullopt;
}

std::string ObservationStatus::shortLabel(Date now, std::string_view timeZone) const {
    struct Label {
        Date now;
        std::string_view timeZone;
        const ObservationStatus& status;
        std::string operator()(const Connected&) const { return "Screen Reading ready"; }
        std::string operator()(const WaitingForReadableContent&) const { return "waiting for readable content"; }
        std::string operator()(const OwnWindow&) const { return "Tarvik\u2019s window is in front"; }
        std::string operator()(const Paused&) const { return status.pauseSentence(now, timeZone); }
        std::string operator()(const Checking&) const { return "checking Screen Reading"; }
        std::string operator()(const Locked&) const { return "Screen locked"; }
        std::string operator()(const PermissionRequired&) const { return "Screen Reading needs access"; }
    };
    return std::visit(Label{now, timeZone, *this}, value);
}

std::string ObservationStatus::pauseSentence(Date now, std::string_view timeZone) const {
    const auto* paused = std::get_if<Paused>(&value);
    if (!paused || !paused->until) return "Screen Reading is paused.";
    if (*paused->until > now) return "Paused " + ScreenReadingPause::endTime(*paused->until, now, timeZone);
    return "Pause ended.";
}

std::optional<std::string> ObservationStatus::problemDescription() const {
    if (!is<PermissionRequired>()) return std::nullopt;
    return ScreenObserverError::permissionDeniedDescription();
}

}  // namespace tarvik
