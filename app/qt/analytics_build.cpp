#include "analytics_build.hpp"

namespace tarvik::AnalyticsBuild {

std::string_view projectToken() { return TARVIK_ANALYTICS_TOKEN; }
std::string_view defaultHost() { return TARVIK_ANALYTICS_HOST; }

}  // namespace tarvik::AnalyticsBuild
