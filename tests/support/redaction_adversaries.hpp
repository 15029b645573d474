#pragma once

// Texts built to make a backtracking engine work hard on the masking rules, each with the outcome
// the rules give it: a long line where a rule's opening matches at every position and its closing
// never comes, runs of digits, near-miss card numbers, combining marks and NUL characters. Shared
// by the masking tests (which assert the outcome) and the masking benchmark.

#include <map>
#include <string>
#include <vector>

namespace tarvik::testing {

struct RedactionAdversary {
    std::string name;
    std::string text;
    std::string expected;
    std::map<std::string, int> hits;
};

inline std::string repeated(std::string_view piece, size_t characters) {
    std::string out;
    while (out.size() < characters) out += piece;
    return out;
}

inline std::string redactionMarker(std::string_view rule) { return "[REDACTED:" + std::string(rule) + "]"; }

// Each text is about `size` characters long.
inline std::vector<RedactionAdversary> redactionAdversaries(size_t size = 60000) {
    std::vector<RedactionAdversary> all;
    const auto unchanged = [&](std::string name, std::string text, std::map<std::string, int> hits = {}) {
        all.push_back({std::move(name), text, text, std::move(hits)});
    };
    unchanged("url_basic_auth: hyphenated words and one address without credentials",
              repeated("well-known-long-standing-", size) + " https://example.com/docs?q=1 read-only-mode");
    unchanged("url_basic_auth: dotted words before a scheme separator", repeated("a.", size) + " ://");
    unchanged("jwt_like_token: a token-shaped run without dots", "eyJ" + repeated("abcdefgh", size));
    unchanged("jwt_like_token: header openings one after another", repeated("eyJ", size));
    unchanged("env_secret_assignment: a value that never ends in a terminator",
              "export API_TOKEN=" + repeated("x", size) + "(");
    unchanged("env_secret_assignment: assignments chained without a terminator", repeated("A_TOKEN=", size) + "(");
    unchanged("generic_long_token_contextual: keywords without a token", repeated("key token ", size));
    unchanged("otp_verification_code_contextual: labels without a code", repeated("verification code ", size));
    unchanged("discord_bot_token: a token-shaped run without dots", "M" + repeated("a", size));
    unchanged("bitcoin_wif_private_key: a key-shaped run that never ends", "K" + repeated("a", size));
    unchanged("combining marks", repeated("\u0301", size));
    unchanged("a letter and combining marks before a key", "x" + repeated("\u0301", size / 2) + "AKIAIOSFODNN7EXAMPLE");
    unchanged("NUL characters", std::string(size, '\0'));
    unchanged("payment_card_number_luhn: one long digit run", repeated("4", size), {{"payment_card_number_sequence", 1}});
    unchanged("payment_card_number_sequence: spaced digits", repeated("4 ", size), {{"payment_card_number_sequence", 1}});
    unchanged("payment_card_number_sequence: digits with hyphens and spaces", repeated("1-2 3-4 ", size),
              {{"payment_card_number_sequence", 1}});
    {
        const std::string nearMiss = "4111 1111 1111 1112, ";
        const std::string text = repeated(nearMiss, size);
        unchanged("payment_card_number_luhn: thousands of near-miss card numbers", text,
                  {{"payment_card_number_sequence", static_cast<int>(text.size() / nearMiss.size())}});
    }
    unchanged("telegram_bot_token: a digit run before a short tail", repeated("1", size) + ":abc",
              {{"payment_card_number_sequence", 1}});
    {
        const std::string text = "password: \"" + repeated("x", size);
        all.push_back({"password_assignment: an opening quote that never closes", text,
                       "password: \"" + redactionMarker("password_assignment"),
                       {{"password_assignment", 1}}});
    }
    {
        const std::string text = "before\n" + repeated("-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA\n", size);
        all.push_back({"pem_private_key: many begin lines and no end line", text,
                       "before\n" + redactionMarker("pem_private_key_open"), {{"pem_private_key_open", 1}}});
    }
    return all;
}

}  // namespace tarvik::testing
