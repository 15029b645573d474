#include "presentation/tasks/todo_drag.hpp"

namespace tarvik {

std::optional<int64_t> TodoDragFrames::insertion(ViewPoint point, const std::vector<Uuid>& ids) const {
    if (!list.contains(point)) return std::nullopt;
    for (size_t position = 0; position < ids.size(); ++position) {
        const auto frame = rows.find(ids[position]);
        if (frame == rows.end()) continue;
        if (frame->second.midY() > point.y) return static_cast<int64_t>(position);
    }
    return static_cast<int64_t>(ids.size());
}

std::optional<ViewPoint> TodoDragFrames::landing(const Uuid& id, int64_t index, const std::vector<Uuid>& ids) const {
    if (end == ViewRect{}) return std::nullopt;
    const auto slot = [this, &ids](int64_t position) -> std::optional<ViewRect> {
        if (position < 0) return std::nullopt;
        if (static_cast<size_t>(position) >= ids.size()) return end;
        const auto frame = rows.find(ids[static_cast<size_t>(position)]);
        if (frame == rows.end()) return std::nullopt;
        return frame->second;
    };
    const std::optional<ViewRect> target = slot(index);
    if (!target) return std::nullopt;
    double y = target->y;
    for (size_t from = 0; from < ids.size(); ++from) {
        if (ids[from] != id) continue;
        const auto at = static_cast<int64_t>(from);
        // The rows below the dragged one close up once it leaves its place.
        if (at < index) {
            const std::optional<ViewRect> own = slot(at);
            const std::optional<ViewRect> next = slot(at + 1);
            if (own && next) y -= next->y - own->y;
        }
        break;
    }
    return ViewPoint{end.x, y};
}

}  // namespace tarvik
