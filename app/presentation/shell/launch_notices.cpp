#include "presentation/shell/launch_notices.hpp"

namespace tarvik::LaunchNotices {

std::string adding(const std::optional<std::string>& shown, std::string_view notice) {
    if (!shown || shown->empty()) return std::string(notice);
    if (shown->find(notice) != std::string::npos) return *shown;
    return *shown + "\n" + std::string(notice);
}

std::optional<std::string> removing(const std::optional<std::string>& shown, std::string_view notice) {
    if (!shown) return std::nullopt;
    std::string rest = *shown;
    const size_t at = rest.find(notice);
    if (at == std::string::npos) return shown;
    size_t from = at;
    size_t to = at + notice.size();
    // The line break that joined it to what start-up showed goes with it.
    if (from > 0 && rest[from - 1] == '\n') --from;
    else if (to < rest.size() && rest[to] == '\n') ++to;
    rest.erase(from, to - from);
    if (rest.empty()) return std::nullopt;
    return rest;
}

}  // namespace tarvik::LaunchNotices
