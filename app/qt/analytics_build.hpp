#pragma once

// What the build gives analytics: its project token (empty unless the build was configured with
// one, so a default build sends nothing) and the host events go to.

#include <string_view>

namespace tarvik::AnalyticsBuild {

std::string_view projectToken();
std::string_view defaultHost();

}  // namespace tarvik::AnalyticsBuild
