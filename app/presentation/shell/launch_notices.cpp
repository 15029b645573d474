#include "presentation/shell/launch_notices.hpp"

namespace tarvik::LaunchNotices {

std::string adding(const std::optional<std::string>& shown, std::string_view notice) {
    if (!shown || shown->empty()) return std::string(notice);
    if (shown->find(notice) != std::string::npos) return *shown;
    return *shown + "\n" + std::string(notice);
}

}  // namespace tarvik::LaunchNotices
