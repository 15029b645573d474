#include "backends/api_key_checks.hpp"

#include <unicode/uchar.h>

#include "foundation/json.hpp"
#include "foundation/text.hpp"

namespace tarvik {

namespace {

const std::string bullets = [] {
    std::string text;
    for (int i = 0; i < 16; ++i) text += "\u2022";
    return text;
}();

bool shapeFits(std::string_view text, std::string_view prefix, size_t longest, bool (*isSpace)(char32_t)) {
    if (!text.starts_with(prefix) || !text::isValidUtf8(text)) return false;
    const size_t length = text::graphemeCount(text);
    if (length < 20 || length > longest) return false;
    for (const char32_t scalar : text::scalars(text)) {
        if (isSpace(scalar)) return false;
    }
    return true;
}

std::string maskedKey(std::string_view key, size_t shortest, size_t shown) {
    if (text::graphemeCount(key) < shortest) return bullets;
    return text::prefixGraphemes(key, shown) + bullets + text::suffixGraphemes(key, 4);
}

std::optional<HttpResponse> fetch(HttpSession& session, HttpRequest request, std::stop_token stop) {
    try {
        return session.send(std::move(request), std::move(stop));
    } catch (const HttpError&) {
        return std::nullopt;
    }
}

}  // namespace

namespace AnthropicKey {

bool looksValid(std::string_view text) {
    return shapeFits(text, "sk-ant-", 512, [](char32_t scalar) {
        return text::isWhiteSpace(scalar) || (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85;
    });
}

std::string masked(std::string_view key) { return maskedKey(key, 15, 10); }

AnthropicKeyStatus status(const std::string& key, HttpSession& session, std::string_view origin, std::stop_token stop) {
    const auto response = fetch(session,
                                {.method = "GET",
                                 .url = std::string(origin) + "/v1/models?limit=1",
                                 .headers = {{"x-api-key", key}, {"anthropic-version", "2023-06-01"}},
                                 .timeout = 30},
                                std::move(stop));
    if (!response) return AnthropicKeyStatus::unreachable;
    if (response->status == 200) return AnthropicKeyStatus::works;
    if (response->status == 401 || response->status == 403) return AnthropicKeyStatus::rejected;
    return AnthropicKeyStatus::unreachable;
}

}  // namespace AnthropicKey

namespace OpenRouterKey {

bool looksValid(std::string_view text) {
    return shapeFits(text, "sk-or-", 256, [](char32_t scalar) {
        const int8_t category = u_charType(static_cast<UChar32>(scalar));
        return category == U_SPACE_SEPARATOR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR ||
               scalar == 0x09 || (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85;
    });
}

std::string masked(std::string_view key) { return maskedKey(key, 14, 9); }

OpenRouterKeyStatus status(const std::string& key, HttpSession& session, std::string_view origin,
                           std::stop_token stop) {
    const auto response = fetch(session,
                                {.method = "GET",
                                 .url = std::string(origin) + "/api/v1/key",
                                 .headers = {{"Authorization", "Bearer " + key}},
                                 .timeout = 30},
                                std::move(stop));
    if (!response) return OpenRouterKeyStatus::unreachable();
    if (response->status == 401) return OpenRouterKeyStatus::rejected();
    if (response->status != 200) return OpenRouterKeyStatus::unreachable();
    try {
        const Json body = parseJson(response->body);
        const JsonReader data = JsonReader(body).at("data");
        data.expectObject();
        return OpenRouterKeyStatus::works(data.decodeIfPresent<double>("limit"),
                                          data.decodeIfPresent<double>("limit_remaining"),
                                          data.decode<double>("usage"));
    } catch (const DecodingError&) {
        return OpenRouterKeyStatus::unreachable();
    }
}

}  // namespace OpenRouterKey

}  // namespace tarvik
