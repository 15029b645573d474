#include "worklog/account_window_title.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "foundation/regex.hpp"
#include "foundation/text.hpp"

namespace tarvik::AccountWindowTitle {

namespace {

constexpr std::array<char32_t, 40> statusGlyphs = {
    U'\u2733', U'\u2736', U'\u273B', U'\u273D', U'\u2722', U'\u2731', U'\u2732', U'\u2734', U'\u2217', U'*',
    U'\u00B7', U'\u2022', U'\u25CF', U'\u25CB', U'\u25CC', U'\u25CD', U'\u25D0', U'\u25D1', U'\u25D2', U'\u25D3',
    U'\u25F4', U'\u25F5', U'\u25F6', U'\u25F7', U'\u25DC', U'\u25DD', U'\u25DE', U'\u25DF', U'\u280B', U'\u2819',
    U'\u2839', U'\u2838', U'\u283C', U'\u2834', U'\u2826', U'\u2827', U'\u2807', U'\u280F', U'\u22EF', U'\u2026',
};

bool isLeadingNoise(std::string_view cluster) {
    const std::u32string scalars = text::scalars(cluster);
    if (scalars.empty()) return false;
    if (text::isWhiteSpace(scalars.front())) return true;
    return scalars.size() == 1 && isStatusGlyph(scalars.front());
}

const std::vector<Regex>& decorations() {
    static const std::vector<Regex> patterns = [] {
        std::vector<Regex> list;
        list.emplace_back(R"(^\(\d+\)\s*)");
        list.emplace_back(R"(\s*[-–—]\s*Audio playing$)", RegexOptions{.caseInsensitive = true});
        list.emplace_back(R"(\s*[-–—]\s*(High\s+)?Memory\s+usage\s*[-–—]\s*[\d.,]+\s*[KMG]B$)",
                          RegexOptions{.caseInsensitive = true});
        return list;
    }();
    return patterns;
}

}  // namespace

bool isStatusGlyph(char32_t scalar) {
    return std::find(statusGlyphs.begin(), statusGlyphs.end(), scalar) != statusGlyphs.end();
}

std::string normalize(std::string_view title) {
    const std::vector<std::string> clusters = text::graphemes(title);
    size_t first = 0;
    while (first < clusters.size() && isLeadingNoise(clusters[first])) ++first;
    std::string cleaned;
    for (size_t i = first; i < clusters.size(); ++i) cleaned += clusters[i];

    while (true) {
        std::string next = cleaned;
        for (const Regex& pattern : decorations()) next = pattern.replacing(next, "");
        next = text::trimmingWhiteSpaceAndNewlines(next);
        if (next == cleaned) break;
        cleaned = std::move(next);
    }
    return text::collapsingWhiteSpace(cleaned);
}

}  // namespace tarvik::AccountWindowTitle
