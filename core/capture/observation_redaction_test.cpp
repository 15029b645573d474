#include "capture/observation_redaction.hpp"

#include <map>
#include <random>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/regex.hpp"
#include "support/redaction_adversaries.hpp"

namespace tarvik {
namespace {

using ObservationRedaction::DropReason;
using ObservationRedaction::Outcome;
using ObservationRedaction::redact;

std::string rep(std::string_view piece, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += piece;
    return out;
}

std::string mark(std::string_view id) { return "[REDACTED:" + std::string(id) + "]"; }

using Hits = std::map<std::string, int>;

// One text in; the text, the hits and the mask count expected out. Drop reasons have a table of
// their own below.
struct RuleCase {
    std::string name;
    std::string input;
    std::string expected;
    Hits hits;
};

// The secret between `before` and `after` becomes the marker of `rule`.
RuleCase masked(std::string rule, std::string name, std::string before, std::string secret, std::string after) {
    return {std::move(name), before + secret + after, before + mark(rule) + after, {{rule, 1}}};
}

// `input` becomes `expected`, with one mask by `rule`.
RuleCase rewritten(std::string rule, std::string name, std::string input, std::string expected) {
    return {std::move(name), std::move(input), std::move(expected), {{rule, 1}}};
}

// Nothing is masked and no rule counts anything.
RuleCase kept(std::string name, std::string text) { return {std::move(name), text, text, {}}; }

// Nothing is masked; the counting rules report `hits`.
RuleCase counted(std::string name, std::string text, Hits hits) { return {std::move(name), text, text, std::move(hits)}; }

// The same row, where a counting rule also counts what the row masks (a card-number-like run of
// digits, for example).
RuleCase alsoCounted(RuleCase c, const std::string& rule) {
    ++c.hits[rule];
    return c;
}

int maskCount(const Hits& hits) {
    // Counting rules change no text; every other hit is one mask.
    static const std::set<std::string> counting = {
        "payment_keyword_context", "payment_card_number_sequence", "payment_form_security_code_label",
        "payment_form_card_number_label", "payment_form_expiry_label", "crypto_seed_phrase_keyword"};
    int count = 0;
    for (const auto& [rule, hits] : hits) {
        if (!counting.contains(rule)) count += hits;
    }
    return count;
}

// Every rule's true positives and near misses, in table order, then the whole-text patterns.
std::vector<RuleCase> ruleCases() {
    const std::string a24 = rep("aB3_", 6);
    return {
        // anthropic_api_key
        masked("anthropic_api_key", "anthropic key", "key is ", "sk-ant-api03-" + a24, " ok"),
        rewritten("openai_secret_key", "anthropic prefix with a short tail is an openai-form key",
                  "sk-ant-" + rep("a", 19), mark("openai_secret_key")),
        // openai_secret_key
        masked("openai_secret_key", "openai key", "", "sk-proj-" + a24, ""),
        kept("openai prefix with a short tail", "sk-" + rep("a", 19)),
        kept("openai prefix glued to a word", "task-" + rep("a", 24)),
        // google_api_key
        masked("google_api_key", "google api key", "k=", "AIza" + rep("Sy9_", 8) + "abc", ";"),
        kept("google api key one short", "AIza" + rep("Sy9_", 8) + "ab"),
        kept("google api key one long", "AIza" + rep("Sy9_", 9)),
        // github_classic_token
        masked("github_classic_token", "github classic", "", "ghp_" + rep("A1b2", 9), ""),
        masked("github_classic_token", "github classic, server type", "", "ghs_" + rep("A1b2", 8), ""),
        kept("github unknown type letter", "ghx_" + rep("A1b2", 9)),
        kept("github too short", "ghp_" + rep("A1b2", 7)),
        // github_fine_grained_token
        masked("github_fine_grained_token", "github fine grained", "", "github_pat_" + rep("11AB_cd", 9), ""),
        kept("github fine grained one short", "github_pat_" + rep("a", 59)),
        // aws_access_key_id
        masked("aws_access_key_id", "aws access key id", "id ", "AKIAIOSFODNN7EXAMPLE", ""),
        masked("aws_access_key_id", "aws three-character prefix", "", "A3T" + rep("B", 16), ""),
        kept("aws key id one short", "AKIAIOSFODNN7EXAMPL"),
        kept("aws key id with lower case", "AKIAiosfodnn7example"),
        // slack_token
        masked("slack_token", "slack bot token", "", "xoxb-1234-5678-abcdEFGH", ""),
        kept("slack unknown type letter", "xoxz-1234-5678-abcdEFGH"),
        // stripe_secret
        masked("stripe_secret", "stripe live secret", "", "sk_live_" + rep("a1B2", 6), ""),
        masked("stripe_secret", "stripe test restricted", "", "rk_test_" + rep("a1B2", 4), ""),
        kept("stripe secret too short", "sk_live_" + rep("a", 15)),
        // stripe_publishable_live
        masked("stripe_publishable_live", "stripe publishable live", "", "pk_live_" + rep("a1B2", 6), ""),
        kept("stripe publishable test", "pk_test_" + rep("a1B2", 6)),
        // gitlab_pat
        masked("gitlab_pat", "gitlab with dotted parts", "", "glpat-" + rep("x1Y2", 5) + ".01.abc", " end"),
        kept("gitlab too short", "glpat-" + rep("x", 19)),
        // sendgrid_api_key
        masked("sendgrid_api_key", "sendgrid", "", "SG." + rep("aB1_", 4) + "." + rep("-cD2", 5), ""),
        kept("sendgrid first part one short", "SG." + rep("a", 15) + "." + rep("b", 16)),
        // twilio_sid
        masked("twilio_sid", "twilio account", "", "AC" + rep("0123456789abcdef", 2), ""),
        masked("twilio_sid", "twilio key in capitals", "", "SK" + rep("0123456789ABCDEF", 2), ""),
        kept("twilio non-hex", "AC" + rep("0123456789abcdeg", 2)),
        // auth_bearer
        masked("auth_bearer", "bearer header", "", "Authorization: Bearer abc.def-123456", ""),
        masked("auth_bearer", "bearer header in lower case without spaces", "-H '", "authorization:bearer abcdefghijkl",
               "'"),
        kept("bearer token too short", "Authorization: Bearer abcdefghijk"),
        masked("auth_bearer", "basic credentials", "", "Authorization: Basic dXNlcjpwYXNzd29yZA==", ""),
        masked("auth_bearer", "basic credentials in a curl command", "curl -H \"",
               "authorization: basic YWxhZGRpbjpvcGVuc2VzYW1l", "\" https://api.example.com/"),
        kept("basic credentials too short", "Authorization: Basic dXN"),
        // jwt_like_token
        masked("jwt_like_token", "json web token", "jwt ", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.SflKxwRJSMeKKF2QT4",
               ""),
        kept("json web token with a short part", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIi.short"),
        kept("json web token without dots", "eyJ" + rep("abcdefgh", 4)),
        // generic_api_assignment
        rewritten("generic_api_assignment", "quoted api key", R"(api_key = "abcdefghijkl")",
                  "api_key = \"" + mark("generic_api_assignment") + "\""),
        rewritten("generic_api_assignment", "single-quoted client secret", "ClientSecret:'abc.def~ghi/jkl'",
                  "ClientSecret:'" + mark("generic_api_assignment") + "'"),
        rewritten("generic_api_assignment", "bare token", "token=abcdefghijkl12", "token=" + mark("generic_api_assignment")),
        kept("api key value too short", "api-key: abcdefghijk"),
        // url_basic_auth
        masked("url_basic_auth", "address with credentials", "see ", "https://alice:s3cret@example.com/path?q=1", " now"),
        kept("address with a user only", "see https://alice@example.com/path"),
        kept("address with a slash in the password", "https://alice:s3cret/x@example.com"),
        kept("hyphenated words and an address without credentials",
             "well-known long-standing https://example.com/a-b-c read-only"),
        // password_assignment
        rewritten("password_assignment", "password", "password: hunter22", "password: " + mark("password_assignment")),
        rewritten("password_assignment", "passphrase with tab", "Passphrase=\tcorrect",
                  "Passphrase=\t" + mark("password_assignment")),
        rewritten("password_assignment", "opening quote without a closing one", "pwd = \"abcd",
                  "pwd = \"" + mark("password_assignment")),
        rewritten("password_assignment", "quoted password without spaces", "passwd='hunter22'",
                  "passwd='" + mark("password_assignment") + "'"),
        rewritten("password_assignment", "quoted phrase with spaces", R"(password: "three word phrase")",
                  "password: \"" + mark("password_assignment") + "\""),
        rewritten("password_assignment", "single-quoted phrase in an ini file", "passphrase = 'correct horse battery'",
                  "passphrase = '" + mark("password_assignment") + "'"),
        rewritten("password_assignment", "quoted phrase holding the other quote", R"(pwd: "it's a secret")",
                  "pwd: \"" + mark("password_assignment") + "\""),
        kept("password too short", "password: abc"),
        kept("quoted password too short", R"(password: "a b")"),
        kept("password inside a longer word", "mypassword: hunter22"),
        // password_field_structured
        rewritten("password_field_structured", "structured field", R"({"password": "correct horse"})",
                  "{\"password\": \"" + mark("password_field_structured") + "\"}"),
        kept("structured field too short", R"({"password": "abc"})"),
        // password_env_var
        rewritten("password_env_var", "environment password", "DB_PASSWORD=s3cretpw", "DB_PASSWORD=" + mark("password_env_var")),
        rewritten("password_env_var", "environment password with a colon", "pgpassword: s3cretpw",
                  "pgpassword: " + mark("password_env_var")),
        rewritten("password_env_var", "environment password quoted with spaces", R"(DB_PASSWORD="two words")",
                  "DB_PASSWORD=\"" + mark("password_env_var") + "\""),
        kept("environment password too short", "MYSQL_PWD=abc"),
        // generic_long_token_contextual
        masked("generic_long_token_contextual", "keyword then a long token", "the ", "secret is abcdefghijklmnopqrstuvwx", ""),
        masked("generic_long_token_contextual", "mailgun key is found by the keyword first", "", "key-" + rep("0a1b", 8), ""),
        kept("keyword then a short token", "the secret is abcdefghijklmnopqrstuvw"),
        kept("keyword too far from the token", "the secret " + rep(".", 31) + "abcdefghijklmnopqrstuvwx"),
        // payment_keyword_context
        counted("payment keyword", "Proceed to checkout", {{"payment_keyword_context", 1}}),
        counted("two payment keywords", "Billing and payment", {{"payment_keyword_context", 2}}),
        kept("payment keyword inside a longer word", "checkouts and cardboard"),
        // payment_card_number_sequence
        counted("ten-digit run", "ref 0123456789", {{"payment_card_number_sequence", 1}}),
        counted("spaced telephone number", "call 012 345 6789 now", {{"payment_card_number_sequence", 1}}),
        kept("nine-digit run", "ref 012345678"),
        kept("ten digits glued to a word", "ref0123456789"),
        // payment_card_number_luhn
        alsoCounted(rewritten("payment_card_number_luhn", "plain card", "no. 4111111111111111",
                              "no. " + mark("payment_card_number_luhn")),
                    "payment_card_number_sequence"),
        alsoCounted(rewritten("payment_card_number_luhn", "groups of four with spaces", "4111 1111 1111 1111",
                              mark("payment_card_number_luhn")),
                    "payment_card_number_sequence"),
        alsoCounted(rewritten("payment_card_number_luhn", "groups of four with hyphens", "5555-5555-5555-4444",
                              mark("payment_card_number_luhn")),
                    "payment_card_number_sequence"),
        counted("card failing the check", "4111111111111112", {{"payment_card_number_sequence", 1}}),
        counted("card inside a longer run", "94111111111111111", {{"payment_card_number_sequence", 1}}),
        counted("card inside an address", "https://shop.test/4111111111111111", {{"payment_card_number_sequence", 1}}),
        kept("card glued to a word", "ref4111111111111111"),
        counted("card with a leading seven", "7111111111111117", {{"payment_card_number_sequence", 1}}),
        counted("card with a leading zero", "0111111111111111", {{"payment_card_number_sequence", 1}}),
        counted("card after a digit and a space", "1 4111111111111111", {{"payment_card_number_sequence", 1}}),
        alsoCounted(rewritten("payment_card_number_luhn", "card after starts that fail", "44444444 4-a 4111111111111111",
                              "44444444 4-a " + mark("payment_card_number_luhn")),
                    "payment_card_number_sequence"),
        // payment_form_security_code_label
        counted("security code label", " CVV2: ", {{"payment_form_security_code_label", 1}}),
        counted("security code label in a longer line", "Enter your CVV", {{"payment_keyword_context", 1}}),
        // payment_form_card_number_label
        counted("card number label", "Card Number*",
                {{"payment_keyword_context", 1}, {"payment_form_card_number_label", 1}}),
        counted("card number label with more after it", "Card Number 12", {{"payment_keyword_context", 1}}),
        // payment_form_expiry_label
        counted("expiry label", "Valid Thru:", {{"payment_form_expiry_label", 1}}),
        counted("expiry label with a date", "Expiry Date 12/29", {{"payment_keyword_context", 1}}),
        // us_ssn_dashed
        masked("us_ssn_dashed", "dashed social security number", "ref ", "123-45-6789", ""),
        counted("dashed number inside a longer run", "1123-45-6789", {{"payment_card_number_sequence", 1}}),
        // us_ssn_spaced
        masked("us_ssn_spaced", "spaced social security number", "", "123 45 6789", ""),
        kept("unlabelled nine digits", "order 123456789"),
        // google_oauth_client_secret
        masked("google_oauth_client_secret", "google oauth client secret", "", "GOCSPX-" + rep("-Ab1", 7), ""),
        kept("google oauth client secret too short", "GOCSPX-" + rep("A", 27)),
        // slack_webhook_url
        masked("slack_webhook_url", "slack webhook", "post to ", "https://hooks.slack.com/services/T0001/B0002/abcXYZ123",
               " now"),
        kept("slack webhook without a B part", "https://hooks.slack.com/services/T0001/abcXYZ123"),
        // npmjs_token
        masked("npmjs_token", "npm", "", "npm_" + rep("Ab12", 9), ""),
        kept("npm one long", "npm_" + rep("Ab12", 9) + "x"),
        // huggingface_token
        masked("huggingface_token", "hugging face", "", "hf_" + rep("Ab12", 9), ""),
        kept("hugging face too short", "hf_" + rep("A", 33)),
        // digitalocean_token
        masked("digitalocean_token", "digitalocean personal", "", "dop_v1_" + rep("0a1b", 16), ""),
        masked("digitalocean_token", "digitalocean refresh", "", "dor_v1_" + rep("0a1b", 16), ""),
        kept("digitalocean upper-case hex", "dop_v1_" + rep("0A1B", 16)),
        // postman_api_key
        masked("postman_api_key", "postman", "", "PMAK-" + rep("0a1b", 6) + "-" + rep("c", 34), ""),
        kept("postman second part one short", "PMAK-" + rep("0a1b", 6) + "-" + rep("c", 33)),
        // linear_api_key
        masked("linear_api_key", "linear", "", "lin_api_" + rep("Ab12", 10), ""),
        masked("linear_api_key", "linear oauth", "", "lin_oauth_" + rep("Ab12", 10), ""),
        kept("linear one short", "lin_api_" + rep("A", 39)),
        // figma_token
        masked("figma_token", "figma", "", "figd_" + rep("Ab-_", 10), ""),
        kept("figma unknown type letter", "figx_" + rep("Ab12", 10)),
        // notion_secret
        masked("notion_secret", "notion", "", "secret_" + rep("Ab12", 10) + "xyz", ""),
        kept("notion one short", "secret_" + rep("Ab12", 10) + "xy"),
        // databricks_token
        masked("databricks_token", "databricks", "", "dapi" + rep("0a1b", 8), ""),
        kept("databricks upper-case hex", "dapi" + rep("0A1B", 8)),
        // cloudflare_api_token
        masked("cloudflare_api_token", "cloudflare", "", "cfut_" + rep("Ab12", 10) + "x9", ""),
        kept("cloudflare too short", "cfut_" + rep("A", 39)),
        // square_token
        masked("square_token", "square application", "", "sq0idp-" + rep("Ab1_", 6), ""),
        masked("square_token", "square access token", "", "EAAA" + rep("-Ab1", 15), ""),
        kept("square application too short", "sq0idp-" + rep("A", 21)),
        // mailgun_key: the keyword rule masks "key-..." first (see above) unless its match holds a marker.
        rewritten("mailgun_key", "mailgun key inside a keyword match that holds a marker",
                  "key [REDACTED:x]key-" + rep("0a1b", 8), "key [REDACTED:x]" + mark("mailgun_key")),
        // mailchimp_key
        masked("mailchimp_key", "mailchimp", "", rep("0a1b", 8) + "-us21", ""),
        kept("mailchimp three-digit centre", rep("0a1b", 8) + "-us123"),
        // discord_bot_token
        masked("discord_bot_token", "discord bot", "", "M" + rep("Ab1_", 6) + "." + "Gh12-x" + "." + rep("-Zz9", 7), ""),
        kept("discord middle part too long", "M" + rep("Ab1_", 6) + "." + "Gh12-xyz" + "." + rep("-Zz9", 7)),
        // telegram_bot_token
        masked("telegram_bot_token", "telegram bot", "", "123456789:" + rep("-AbC1", 7), ""),
        rewritten("telegram_bot_token", "telegram bot token in a bot api address",
                  "https://api.telegram.org/bot123456789:" + rep("-AbC1", 7) + "/getMe",
                  "https://api.telegram.org/bot" + mark("telegram_bot_token") + "/getMe"),
        kept("telegram short id", "1234567:" + rep("-AbC1", 7)),
        kept("telegram token glued to a word", "robot123456789:" + rep("-AbC1", 7)),
        // aws_secret_access_key_contextual
        rewritten("aws_secret_access_key_contextual", "aws secret",
                  "aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
                  "aws_secret_access_key = " + mark("aws_secret_access_key_contextual")),
        kept("aws secret of 39 characters", "aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKE"),
        // oauth_url_code_or_token
        rewritten("oauth_url_code_or_token", "oauth code in an address", "https://app.test/cb?code=abcdefghijklmnop&x=1",
                  "https://app.test/cb?code=" + mark("oauth_url_code_or_token") + "&x=1"),
        kept("oauth code too short", "https://app.test/cb?code=abcdefghijklmno"),
        // env_secret_assignment
        rewritten("env_secret_assignment", "environment secret", "export GITHUB_TOKEN=abcd1234efgh",
                  "export GITHUB_TOKEN=" + mark("env_secret_assignment")),
        rewritten("env_secret_assignment", "environment secret, plural, quoted", "MY_API_KEYS_V2=\"abcd1234\", next",
                  "MY_API_KEYS_V2=\"" + mark("env_secret_assignment") + "\", next"),
        kept("environment secret too short", "GITHUB_TOKEN=abcd123"),
        kept("environment secret in lower case", "github_token=abcd1234efgh"),
        kept("environment secret followed by a parenthesis", "SERVICE_KEY=abcd1234efgh)"),
        kept("environment secret with spaces around the sign", "SERVICE_KEY = abcd1234efgh"),
        // otp_verification_code_contextual
        masked("otp_verification_code_contextual", "verification code", "Your ", "verification code is 123456", "."),
        masked("otp_verification_code_contextual", "two-factor pin", "", "Two-Factor PIN: 0042", ""),
        kept("verification code of three digits", "Your verification code is 123"),
        // iban_contextual
        alsoCounted(masked("iban_contextual", "labelled iban", "", "IBAN: GB82 WEST 1234 5698 7654 32", ""),
                    "payment_card_number_sequence"),
        // iban_checksum
        masked("iban_checksum", "iban with a valid checksum", "pay ", "GB82WEST12345698765432", " today"),
        alsoCounted(rewritten("iban_checksum", "iban followed by another group", "BE68 5390 0754 7034 1234",
                              mark("iban_checksum") + " 1234"),
                    "payment_card_number_sequence"),
        kept("iban with a bad checksum", "pay GB82WEST12345698765433 today"),
        // bitcoin_wif_private_key
        masked("bitcoin_wif_private_key", "bitcoin wif", "", "5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ", ""),
        kept("bitcoin wif with a zero", "5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvy0J"),
        // crypto_seed_phrase_keyword
        counted("seed phrase", "Write down your Seed Phrase", {{"crypto_seed_phrase_keyword", 1}}),
        counted("bip 39 without a space", "a bip039 list", {{"crypto_seed_phrase_keyword", 1}}),
        kept("seed phrase as part of a longer word", "seedphrases"),
        // pem_private_key and pem_private_key_open (whole text)
        rewritten("pem_private_key", "complete pem block",
                  "before\n-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA\n-----END RSA PRIVATE KEY-----\nafter",
                  "before\n" + mark("pem_private_key") + "\nafter"),
        rewritten("pem_private_key_open", "pem block without an end", "before\n-----BEGIN PRIVATE KEY-----\nMIIEpA\nmore",
                  "before\n" + mark("pem_private_key_open")),
        kept("public key block", "-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkq\n-----END PUBLIC KEY-----"),
        // us_ssn_page_contextual (whole text)
        {"labelled number on another line", "SSN\nnumber: 123456789", "SSN\nnumber: " + mark("us_ssn_page_contextual"),
         {{"us_ssn_page_contextual", 1}}},
        kept("label word inside a longer word", "ssns 123456789"),
    };
}

TEST(ObservationRedaction, EveryRuleFindsItsSecretsAndLeavesNearMisses) {
    for (const RuleCase& c : ruleCases()) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = redact(c.input);
        EXPECT_EQ(outcome.text, c.expected);
        EXPECT_EQ(outcome.hitsByRule, c.hits);
        EXPECT_EQ(outcome.redactionCount, maskCount(c.hits));
    }
}

// Every rule of the table has at least one row that finds something.
TEST(ObservationRedaction, EveryRuleHasATruePositive) {
    std::set<std::string> found;
    for (const RuleCase& c : ruleCases()) {
        for (const auto& [rule, hits] : c.hits) found.insert(rule);
    }
    for (const auto& rule : ObservationRedaction::rules()) EXPECT_TRUE(found.contains(rule.id)) << rule.id;
}

TEST(ObservationRedaction, TableHoldsFiftyTwoUniquelyNamedRules) {
    const auto& rules = ObservationRedaction::rules();
    EXPECT_EQ(rules.size(), 52u);
    std::set<std::string> ids;
    for (const auto& rule : rules) ids.insert(rule.id);
    EXPECT_EQ(ids.size(), rules.size());
    EXPECT_EQ(rules.front().id, "anthropic_api_key");
    EXPECT_EQ(rules.back().id, "crypto_seed_phrase_keyword");
}

TEST(ObservationRedaction, Checksums) {
    using ObservationRedaction::passesIbanMod97;
    using ObservationRedaction::passesLuhn;
    EXPECT_TRUE(passesLuhn("4111111111111111"));
    EXPECT_TRUE(passesLuhn("4111-1111 1111-1111"));
    EXPECT_TRUE(passesLuhn("4222222222222"));         // 13 digits
    EXPECT_TRUE(passesLuhn("6011000990139424"));
    EXPECT_FALSE(passesLuhn("4111111111111112"));
    EXPECT_FALSE(passesLuhn("000000000000"));          // 12 digits: too few, though the sum passes
    EXPECT_FALSE(passesLuhn("00000000000000000000"));  // 20 digits: too many
    EXPECT_TRUE(passesIbanMod97("GB82 WEST 1234 5698 7654 32"));
    EXPECT_TRUE(passesIbanMod97("DE89370400440532013000"));
    EXPECT_FALSE(passesIbanMod97("DE89370400440532013001"));
    EXPECT_FALSE(passesIbanMod97("gb82west12345698765432"));  // lower case fails
    EXPECT_FALSE(passesIbanMod97("GB82WEST1234"));             // too short
    EXPECT_FALSE(passesIbanMod97("GB82-WEST-1234-5698-7654-32"));
}

TEST(ObservationRedaction, EmptyTextAndLineEnds) {
    EXPECT_EQ(redact(""), Outcome{});
    const Outcome outcome = redact("one\r\ntwo\rthree\n\nfour\r");
    EXPECT_EQ(outcome.text, "one\ntwo\nthree\n\nfour\n");
    EXPECT_EQ(outcome.redactionCount, 0);
    EXPECT_TRUE(outcome.hitsByRule.empty());
    EXPECT_EQ(outcome.dropReason, std::nullopt);
}

TEST(ObservationRedaction, PemPrivateKeys) {
    const Outcome complete = redact(
        "before\n-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA\nabc\n-----END RSA PRIVATE KEY-----\nafter");
    EXPECT_EQ(complete.text, "before\n" + mark("pem_private_key") + "\nafter");
    EXPECT_EQ(complete.redactionCount, 1);
    EXPECT_EQ(complete.hitsByRule, (std::map<std::string, int>{{"pem_private_key", 1}}));

    const Outcome open = redact("before\n-----BEGIN PRIVATE KEY-----\nMIIEpAIBAAKCAQEA\nstill key");
    EXPECT_EQ(open.text, "before\n" + mark("pem_private_key_open"));
    EXPECT_EQ(open.hitsByRule, (std::map<std::string, int>{{"pem_private_key_open", 1}}));

    const Outcome two = redact(
        "-----BEGIN PRIVATE KEY-----\na\n-----END PRIVATE KEY-----\nmid\n"
        "-----BEGIN ENCRYPTED PRIVATE KEY-----\nb\n-----END ENCRYPTED PRIVATE KEY-----");
    EXPECT_EQ(two.text, mark("pem_private_key") + "\nmid\n" + mark("pem_private_key"));
    EXPECT_EQ(two.redactionCount, 2);

    const std::string publicKey = "-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkq\n-----END PUBLIC KEY-----";
    EXPECT_EQ(redact(publicKey).text, publicKey);
}

TEST(ObservationRedaction, LabelledSocialSecurityNumbersAcrossThePage) {
    const Outcome labelled = redact("Employee record\nSSN\nnumber: 123456789\nalso 987 65 4321");
    EXPECT_EQ(labelled.text, "Employee record\nSSN\nnumber: " + mark("us_ssn_page_contextual") + "\nalso " +
                                 mark("us_ssn_page_contextual"));
    EXPECT_EQ(labelled.hitsByRule.at("us_ssn_page_contextual"), 2);

    const Outcome taxId = redact("Tax ID\n123-45-6789");
    EXPECT_EQ(taxId.text, "Tax ID\n" + mark("us_ssn_page_contextual"));

    const Outcome unlabelled = redact("ref 123456789\n123-45-6789\n123 45 6789");
    EXPECT_EQ(unlabelled.text, "ref 123456789\n" + mark("us_ssn_dashed") + "\n" + mark("us_ssn_spaced"));
    EXPECT_FALSE(unlabelled.hitsByRule.contains("us_ssn_page_contextual"));

    // "ssns" is not the label word.
    EXPECT_EQ(redact("ssns 123456789").text, "ssns 123456789");

    // The label is looked for eight bytes at a time and then byte by byte: every label, in any
    // letter case, at every place of the first sixteen bytes and of the last, after a character
    // that is no word character, and in text where other letters fold onto the label's.
    const std::string labels[] = {"SSN", "ss #", "Social Security", "tAX iD", "\xC5\xBF\xC5\xBFn"};
    for (const std::string& label : labels) {
        for (size_t offset = 0; offset <= 16; ++offset) {
            for (const char before : {' ', '(', '\n', '\t', '#', '-', '\0', '\x7f'}) {
                const std::string lead = offset == 0 ? "" : std::string(offset - 1, '-') + before;
                SCOPED_TRACE(label + " at " + std::to_string(offset) + " after " + std::string(1, before));
                EXPECT_EQ(redact(lead + label + "\n123456789").text, lead + label + "\n" + mark("us_ssn_page_contextual"));
                EXPECT_EQ(redact("123456789\n" + lead + label).text, mark("us_ssn_page_contextual") + "\n" + lead + label);
            }
        }
    }
    EXPECT_EQ(redact("xssn\n123456789").text, "xssn\n123456789");
}

TEST(ObservationRedaction, StretchesHoldingAMarkerAreNeverMaskedAgain) {
    const std::string line = "secret [redacted:earlier] abcdefghijklmnopqrstuvwxyz1234";
    const Outcome outcome = redact(line);
    EXPECT_EQ(outcome.text, line);
    EXPECT_EQ(outcome.redactionCount, 0);
    EXPECT_TRUE(outcome.hitsByRule.empty());

    // A masked text goes through again unchanged.
    const std::string pemMasked = "-----BEGIN PRIVATE KEY-----\n[Redacted:pem_private_key]\n-----END PRIVATE KEY-----";
    EXPECT_EQ(redact(pemMasked).text, pemMasked);
    const std::string credentialsMasked = "https://me:[rEdAcTeD:x]@host.example/";
    EXPECT_EQ(redact(credentialsMasked).text, credentialsMasked);

    const Outcome first = redact("password: hunter22 and sk-proj-" + rep("a", 24));
    const Outcome second = redact(first.text);
    EXPECT_EQ(second.text, first.text);
    EXPECT_EQ(second.redactionCount, 0);

    EXPECT_EQ(redact("-----BEGIN PRIVATE KEY----- [Redacted:x]\n-----END PRIVATE KEY-----").redactionCount, 0);
}

TEST(ObservationRedaction, LaterRulesSeeTheMarkersOfEarlierOnes) {
    // The Anthropic rule masks first, so the OpenAI rule finds nothing left of the key.
    const Outcome outcome = redact("sk-ant-api03-" + rep("x", 30));
    EXPECT_EQ(outcome.text, mark("anthropic_api_key"));
    EXPECT_EQ(outcome.hitsByRule, (std::map<std::string, int>{{"anthropic_api_key", 1}}));
}

// Only the masked stretches change: the lines before, between and after them, passed over a
// stretch at a time or asked one by one, come back as they were.
TEST(ObservationRedaction, MaskedLinesKeepTheLinesAroundThem) {
    const std::string key = "sk-ant-api03-" + rep("x", 30);
    const std::string marker = mark("anthropic_api_key");
    std::string clean;
    for (int line = 0; line < 40; ++line) clean += "plain line " + std::to_string(line) + "\n";
    struct Case {
        std::string name;
        std::string text;
        std::string expected;
        int masked = 0;
    };
    const std::vector<Case> cases = {
        {"first line", key + "\n" + clean + "end", marker + "\n" + clean + "end", 1},
        {"after a long clean stretch", clean + "key " + key + " here\n" + clean, clean + "key " + marker + " here\n" + clean, 1},
        {"two, apart", key + "\n" + clean + key + "\nlast", marker + "\n" + clean + marker + "\nlast", 2},
        {"next to each other", key + "\n" + key + "\n\n", marker + "\n" + marker + "\n\n", 2},
        {"last line", clean + key, clean + marker, 1},
    };
    for (const Case& c : cases) {
        const Outcome outcome = redact(c.text);
        EXPECT_EQ(outcome.text, c.expected) << c.name;
        EXPECT_EQ(outcome.redactionCount, c.masked) << c.name;
    }
}

struct DropCase {
    std::string name;
    std::string text;
    std::optional<DropReason> reason;
};

TEST(ObservationRedaction, DropReasons) {
    const std::vector<DropCase> cases = {
        {"recovery phrase", "Write down your Recovery Phrase", DropReason::cryptoSeedPhrase},
        {"recovery phrase without a space", "RECOVERYPHRASE backup", DropReason::cryptoSeedPhrase},
        {"bip39", "a BIP 39 word list", DropReason::cryptoSeedPhrase},
        {"seed phrase beside payment data", "seed phrase\ncheckout\n4111 1111 1111 1111", DropReason::cryptoSeedPhrase},
        {"payment word and a ten-digit run on other lines", "checkout\n0123456789", DropReason::paymentCardContext},
        {"payment word alone", "checkout", std::nullopt},
        {"ten-digit run alone", "0123456789", std::nullopt},
        {"nine-digit run with a payment word", "payment\n012345678", std::nullopt},
        {"telephone number with a payment word", "Billing\nCall +1 415-555-0100", DropReason::paymentCardContext},
        {"spaced telephone number after a payment word", "billing: 012 345 6789", DropReason::paymentCardContext},
        {"checkout address with an order number", "https://shop.example/checkout/1234567890",
         DropReason::paymentCardContext},
        {"luhn card without a payment word", "4111 1111 1111 1111", std::nullopt},
        {"luhn card with a payment word", "payment\n4111 1111 1111 1111", DropReason::paymentCardContext},
        {"security code and card number labels", "CVV\n  Card Number:  ", DropReason::paymentCardEntryForm},
        {"security code and expiry labels", "Security Code*\nMM/YY", DropReason::paymentCardEntryForm},
        {"security code label alone", "CVC2:", std::nullopt},
        {"card number and expiry without a security code", "Card Number\nExpiry Date", std::nullopt},
        {"labels inside longer lines", "Enter your CVV here\nCard Number: 12", std::nullopt},
        {"label padded with a no-break space", "\u00a0CSC\u00a0\nValid Thru", DropReason::paymentCardEntryForm},
        {"labels padded with tabs and wide spaces", "\tCVC\u3000\n\u2003Expires:\t", DropReason::paymentCardEntryForm},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redact(c.text).dropReason, c.reason);
    }
    // A dropped text still comes back masked and counted.
    const Outcome dropped = redact("payment\n4111 1111 1111 1111");
    EXPECT_EQ(dropped.text, "payment\n" + mark("payment_card_number_luhn"));
    EXPECT_EQ(dropped.redactionCount, 1);
    EXPECT_EQ(dropped.hitsByRule.at("payment_keyword_context"), 1);
}

TEST(ObservationRedaction, DropReasonRawValues) {
    for (DropReason reason :
         {DropReason::cryptoSeedPhrase, DropReason::paymentCardContext, DropReason::paymentCardEntryForm}) {
        EXPECT_EQ(enumFromRaw<DropReason>(rawValue(reason)), reason);
    }
    EXPECT_EQ(rawValue(DropReason::paymentCardContext), "payment-keyword-and-card-number");
    EXPECT_EQ(enumFromRaw<DropReason>("crypto_seed_phrase"), std::nullopt);
}

// Texts built to make a backtracking engine try every start against the rest of a long line:
// each gets the rules' own outcome, with nothing masked or counted for running out of steps.
TEST(ObservationRedaction, AdversarialTextsGetTheRulesOutcome) {
    for (const testing::RedactionAdversary& adversary : testing::redactionAdversaries()) {
        SCOPED_TRACE(adversary.name);
        const Outcome outcome = redact(adversary.text);
        EXPECT_TRUE(outcome.text == adversary.expected) << "text differs; " << outcome.text.size() << " bytes, expected "
                                                        << adversary.expected.size();
        EXPECT_EQ(outcome.hitsByRule, adversary.hits);
    }
}

// Each rule's pattern, matched in linear time, finds what ICU itself finds, on every table input
// and on variants of them with characters inserted where engines tend to differ.
TEST(ObservationRedaction, RulesMatchWhatIcuMatches) {
    const std::vector<std::string> insertions = {"\u00e9", "\u0301", "\u200d", "\u00a0", "\u2028", "\u0661",
                                                 "\u212a", "\u00df", "_",      "-",      " ",      "\t",
                                                 "1",      "a",      "Z",      ".",      "/",      "\""};
    std::mt19937 random(17);
    std::vector<std::string> texts;
    for (const RuleCase& c : ruleCases()) {
        texts.push_back(c.input);
        for (int i = 0; i < 8; ++i) {
            std::string variant = c.input;
            for (int edits = 0; edits < 1 + i % 3; ++edits) {
                const size_t at = std::uniform_int_distribution<size_t>(0, variant.size())(random);
                std::string piece = insertions[std::uniform_int_distribution<size_t>(0, insertions.size() - 1)(random)];
                // Keep whole characters: move to the next character start.
                size_t start = at;
                while (start < variant.size() && (static_cast<unsigned char>(variant[start]) & 0xC0) == 0x80) ++start;
                variant.insert(start, piece);
            }
            texts.push_back(variant);
        }
    }
    for (const auto& rule : ObservationRedaction::rules()) {
        RegexOptions options;
        options.caseInsensitive = rule.regex.options().caseInsensitive;
        options.timeLimit = 0;
        const Regex icu(rule.regex.pattern(), options);
        for (const std::string& text : texts) {
            std::vector<std::pair<size_t, size_t>> expected;
            for (const RegexMatch& match : icu.matches(text)) expected.emplace_back(match.range().offset, match.range().length);
            std::vector<std::pair<size_t, size_t>> found;
            for (const auto& range : rule.regex.matches(LinearText(text))) found.emplace_back(range.offset, range.length);
            ASSERT_EQ(found, expected) << rule.id << " on \"" << text << "\"";
        }
    }
}

TEST(ObservationRedaction, ConcurrentCallsAgree) {
    const std::string text = "password: hunter22\npayment\n4111 1111 1111 1111\nsk-proj-" + rep("q", 30);
    const Outcome expected = redact(text);
    std::vector<std::thread> threads;
    std::vector<Outcome> outcomes(4);
    for (size_t i = 0; i < outcomes.size(); ++i) {
        threads.emplace_back([&, i] { outcomes[i] = redact(text); });
    }
    for (auto& thread : threads) thread.join();
    for (const Outcome& outcome : outcomes) EXPECT_EQ(outcome, expected);
}

}  // namespace
}  // namespace tarvik
