#include "capture/observation_redaction.hpp"

#include <algorithm>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "foundation/byte_words.hpp"

namespace tarvik::ObservationRedaction {
namespace {

Rule makeRule(std::string id, std::string_view pattern, Action action, bool caseInsensitive = false,
              std::optional<Checksum> checksum = std::nullopt) {
    LinearRegexOptions options;
    options.caseInsensitive = caseInsensitive;
    return Rule{std::move(id), LinearRegex(pattern, options), action, checksum};
}

Rule masking(std::string id, std::string_view pattern, bool caseInsensitive = false) {
    return makeRule(std::move(id), pattern, RuleAction::Redact{MaskStrategy::full}, caseInsensitive);
}

Rule maskingValue(std::string id, std::string_view pattern, bool caseInsensitive) {
    return makeRule(std::move(id), pattern, RuleAction::Redact{MaskStrategy::valueAfterSeparator}, caseInsensitive);
}

// A cheap necessary condition for a rule to match a line: one of `anyOf` occurs in it. A
// prefilter never changes what a rule finds, it only spares the search; where Unicode case
// folding or Unicode digits could let the pattern match without the ASCII literal, the search
// runs regardless (see `mayMatch`).
struct Prefilter {
    enum class Kind { literal, foldedLiteral, digit, none };
    Kind kind = Kind::none;
    std::vector<std::string_view> anyOf;
};

Prefilter cs(std::initializer_list<std::string_view> anyOf) { return {Prefilter::Kind::literal, anyOf}; }
// Compared with the line lower-cased; the literals are lower case.
Prefilter folded(std::initializer_list<std::string_view> anyOf) { return {Prefilter::Kind::foldedLiteral, anyOf}; }
Prefilter digits() { return {Prefilter::Kind::digit, {}}; }
Prefilter none() { return {}; }

struct RuleTable {
    std::vector<Rule> rules;
    std::vector<Prefilter> prefilters;
    // Per rule, a wider pattern the screen looks for in place of the rule's own; absent: its own.
    std::vector<std::optional<std::string_view>> screenPatterns;
    // Which rules may find something in a line as it was read, all in one pass: most lines hold
    // nothing any rule finds and are left as they are.
    std::optional<LinearRegexSet> screen;

    void add(Rule rule, Prefilter prefilter, std::optional<std::string_view> screenPattern = std::nullopt) {
        rules.push_back(std::move(rule));
        prefilters.push_back(std::move(prefilter));
        screenPatterns.push_back(screenPattern);
    }

    void buildScreen() {
        std::vector<LinearRegex> wider;
        wider.reserve(rules.size());
        std::vector<const LinearRegex*> patterns;
        for (size_t index = 0; index < rules.size(); ++index) {
            const Rule& rule = rules[index];
            if (screenPatterns[index]) {
                wider.emplace_back(*screenPatterns[index], rule.regex.options());
                patterns.push_back(&wider.back());
                continue;
            }
            if (!std::holds_alternative<RuleAction::CountPaymentFormLabel>(rule.action)) {
                patterns.push_back(&rule.regex);
                continue;
            }
            // A form label is looked for in the line without its blanks: in the line itself, it
            // may stand between any white space.
            const std::string_view pattern = rule.regex.pattern();
            if (!pattern.starts_with('^') || !pattern.ends_with('$')) throw RegexError("A form label is not anchored");
            wider.emplace_back("^\\s*(?:" + std::string(pattern.substr(1, pattern.size() - 2)) + ")\\s*$",
                               rule.regex.options());
            patterns.push_back(&wider.back());
        }
        screen.emplace(patterns);
    }
};

RuleTable buildRules() {
    constexpr bool ci = true;
    RuleTable r;
    r.rules.reserve(52);
    r.prefilters.reserve(52);
    r.screenPatterns.reserve(52);
    r.add(masking("anthropic_api_key", R"(\bsk-ant-[A-Za-z0-9_-]{20,}\b)"),
          cs({"sk-ant-"}));
    r.add(masking("openai_secret_key", R"(\bsk-[A-Za-z0-9_-]{20,}\b)"),
          cs({"sk-"}));
    r.add(masking("google_api_key", R"(\bAIza[A-Za-z0-9_-]{35}\b)"),
          cs({"AIza"}));
    r.add(masking("github_classic_token", R"(\bgh[pousr]_[A-Za-z0-9]{30,}\b)"),
          cs({"gh"}));
    r.add(masking("github_fine_grained_token", R"(\bgithub_pat_[A-Za-z0-9_]{60,}\b)"),
          cs({"github_pat_"}));
    r.add(masking("aws_access_key_id", R"(\b(?:AKIA|ASIA|AGPA|AIDA|AROA|AIPA|ANPA|ANVA|A3T)[A-Z0-9]{16}\b)"),
          cs({"AKIA", "ASIA", "AGPA", "AIDA", "AROA", "AIPA", "ANPA", "ANVA", "A3T"}));
    r.add(masking("slack_token", R"(\bxox[abprs]-[A-Za-z0-9-]{10,}\b)"),
          cs({"xox"}));
    r.add(masking("stripe_secret", R"(\b[rs]k_(?:live|test)_[A-Za-z0-9]{16,}\b)"),
          cs({"k_live_", "k_test_"}));
    r.add(masking("stripe_publishable_live", R"(\bpk_live_[A-Za-z0-9]{24,}\b)"),
          cs({"pk_live_"}));
    r.add(masking("gitlab_pat", R"(\bglpat-[A-Za-z0-9_-]{20,}(?:\.[A-Za-z0-9_-]+)*)"),
          cs({"glpat-"}));
    r.add(masking("sendgrid_api_key", R"(\bSG\.[A-Za-z0-9_-]{16,}\.[A-Za-z0-9_-]{16,}\b)"),
          cs({"SG."}));
    r.add(masking("twilio_sid", R"(\b(?:AC|SK)[0-9a-fA-F]{32}\b)"),
          cs({"AC", "SK"}));
    // The Basic scheme's credential is user name and password in Base64: masked the same way.
    r.add(masking("auth_bearer",
                  R"(authorization\s*:\s*(?:bearer\s+[A-Za-z0-9._~+/=-]{12,}|basic\s+[A-Za-z0-9+/=]{4,}))", ci),
          folded({"authorization"}));
    // "eyJ" is how the Base64url form of any text opening with {" begins.
    r.add(masking("jwt_like_token", R"(\beyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\b)"),
          cs({"eyJ"}));
    r.add(maskingValue(
        "generic_api_assignment",
        R"(\b(?:api[_-]?key|access[_-]?token|auth[_-]?token|secret[_-]?key|client[_-]?secret|token)\b\s*[:=]\s*["']?[A-Za-z0-9._~+/=-]{12,}["']?)",
        ci),
          folded({"key", "token", "secret"}));
    r.add(masking("url_basic_auth", R"(\b[A-Za-z][A-Za-z0-9+.-]*://[^\s/@:]+:[^\s/@]+@\S*)"),
          cs({"://"}));
    // A quoted value may hold spaces (a phrase in a YAML or INI file): the whole of it is masked.
    r.add(maskingValue("password_assignment",
                       R"(\b(?:password|passwd|pwd|passphrase)\b\s*[:=]\s*(?:"[^"]{4,}"|'[^']{4,}'|["']?[^\s"']{4,}["']?))",
                       ci),
          folded({"pass", "pwd"}));
    r.add(maskingValue("password_field_structured",
                             R"(["']?(?:password|passwd|pwd|passphrase)["']?\s*:\s*["'][^"']{4,}["'])", ci),
          folded({"pass", "pwd"}));
    r.add(maskingValue(
        "password_env_var",
        R"(\b(?:DB_PASSWORD|PGPASSWORD|MYSQL_PWD|REDIS_PASSWORD|RABBITMQ_PASSWORD|BASIC_AUTH_PASSWORD)\b\s*[:=]\s*(?:"[^"]{4,}"|'[^']{4,}'|["']?[^\s"']{4,}["']?))",
        ci),
          folded({"password", "mysql_pwd"}));
    r.add(masking("generic_long_token_contextual",
                        R"(\b(?:key|token|secret|bearer|credential)\b[^\n]{0,30}[A-Za-z0-9_-]{24,})", ci),
          folded({"key", "token", "secret", "bearer", "credential"}));
    r.add(makeRule(
        "payment_keyword_context",
        R"(\b(?:credit|debit|card|card number|security code|cvv|cvc|amex|axp|expiry|expiration|exp date|checkout|payment|billing|cardholder|pay now|place order|confirm payment)\b)",
        RuleAction::CountPaymentKeyword{}, ci),
          folded({"credit", "debit", "card", "security code", "cvv", "cvc", "amex", "axp", "expir", "exp date", "checkout", "payment", "billing", "pay now", "place order"}));
    r.add(makeRule("payment_card_number_sequence", R"(\b(?:\d[ -]*){10,}\b)", RuleAction::CountPaymentCardNumber{}),
          digits());
    r.add(makeRule("payment_card_number_luhn",
                         R"((?<![0-9A-Za-z_/=%&?#.-])(?<![0-9] )[2-6](?:[ -]?[0-9]){12,18}(?![ -]?[0-9])(?![A-Za-z_/=%&]))",
                         RuleAction::Redact{MaskStrategy::full}, false, Checksum::luhn),
          cs({"2", "3", "4", "5", "6"}),
          // Checked in code, the lookbehinds leave the pattern without an anchor: in the one-pass
          // screen each digit 2 to 6 would open a count of its own, and a long run of digits would
          // make the screen's automaton build a state at nearly every character. Thirteen digits
          // (separators allowed), which every match holds and any digit opens, keep it small.
          R"([0-9](?:[ -]?[0-9]){12})");
    r.add(makeRule(
        "payment_form_security_code_label",
        R"(^(?:CVV2?|CVC2?|CVN|CSC|Security Code|Card Security Code|Card Verification (?:Code|Value|Number))(?:\*:?|:\*?)?$)",
        RuleAction::CountPaymentFormLabel{}, ci),
          folded({"cvv", "cvc", "cvn", "csc", "security code", "card"}));
    r.add(makeRule("payment_form_card_number_label", R"(^(?:(?:Credit |Debit )?Card Number)(?:\*:?|:\*?)?$)",
                         RuleAction::CountPaymentFormLabel{}, ci),
          folded({"card number"}));
    r.add(makeRule(
        "payment_form_expiry_label",
        R"(^(?:Expiry(?: Date)?|Expiration(?: Date)?|Exp(?:\.|iry)? Date|Expires|Valid Thru|Valid Through|MM/YY|MM / YY|MM/YYYY)(?:\*:?|:\*?)?$)",
        RuleAction::CountPaymentFormLabel{}, ci),
          folded({"exp", "valid thru", "valid through", "mm/yy", "mm / yy"}));
    r.add(masking("us_ssn_dashed", R"(\b\d{3}-\d{2}-\d{4}\b)"),
          cs({"-"}));
    r.add(masking("us_ssn_spaced", R"(\b\d{3}\s\d{2}\s\d{4}\b)"),
          digits());
    r.add(masking("google_oauth_client_secret", R"(\bGOCSPX-[A-Za-z0-9_-]{28,}\b)"),
          cs({"GOCSPX-"}));
    r.add(masking("slack_webhook_url",
                        R"(\bhttps://hooks\.slack\.com/services/T[A-Z0-9]+/B[A-Z0-9]+/[A-Za-z0-9]+\b)"),
          cs({"https://hooks.slack.com/services/"}));
    r.add(masking("npmjs_token", R"(\bnpm_[A-Za-z0-9]{36}\b)"),
          cs({"npm_"}));
    r.add(masking("huggingface_token", R"(\bhf_[A-Za-z0-9]{34,}\b)"),
          cs({"hf_"}));
    // Personal access, OAuth, refresh and system tokens.
    r.add(masking("digitalocean_token", R"(\bdo[oprs]_v1_[a-f0-9]{64}\b)"),
          cs({"_v1_"}));
    r.add(masking("postman_api_key", R"(\bPMAK-[a-f0-9]{24}-[a-f0-9]{34}\b)"),
          cs({"PMAK-"}));
    r.add(masking("linear_api_key", R"(\blin_(?:api|oauth)_[A-Za-z0-9]{40}\b)"),
          cs({"lin_"}));
    // Personal access, OAuth access, OAuth refresh and user tokens.
    r.add(masking("figma_token", R"(\bfig[dour]_[A-Za-z0-9_-]{40,}\b)"),
          cs({"fig"}));
    r.add(masking("notion_secret", R"(\bsecret_[A-Za-z0-9]{43}\b)"),
          cs({"secret_"}));
    r.add(masking("databricks_token", R"(\bdapi[a-f0-9]{32}\b)"),
          cs({"dapi"}));
    // The vendor's scannable user and account tokens and its global keys.
    r.add(masking("cloudflare_api_token", R"(\b(?:cfut|cfat|cfk)_[A-Za-z0-9_-]{40,}\b)"),
          cs({"cfut_", "cfat_", "cfk_"}));
    r.add(masking("square_token", R"(\b(?:sq0[a-z]{3}-[A-Za-z0-9_-]{22,}|EAAA[A-Za-z0-9_-]{60,})\b)"),
          cs({"sq0", "EAAA"}));
    r.add(masking("mailgun_key", R"(\bkey-[a-f0-9]{32}\b)"),
          cs({"key-"}));
    r.add(masking("mailchimp_key", R"(\b[a-f0-9]{32}-us[0-9]{1,2}\b)"),
          cs({"-us"}));
    r.add(masking("discord_bot_token", R"(\b[MN][A-Za-z0-9_-]{23,28}\.[A-Za-z0-9_-]{6,7}\.[A-Za-z0-9_-]{27,}\b)"),
          cs({"."}));
    // Also inside a Bot API address, ".../bot<id>:<token>/...", where "bot" stays.
    r.add(masking("telegram_bot_token", R"((?:\b|(?<=/bot))\d{8,10}:[A-Za-z0-9_-]{35}\b)"),
          cs({":"}));
    r.add(maskingValue("aws_secret_access_key_contextual",
                             R"(\baws[_-]?secret[_-]?access[_-]?key\b\s*[:=]\s*["']?[A-Za-z0-9/+=]{40}["']?)", ci),
          folded({"aws"}));
    r.add(maskingValue("oauth_url_code_or_token",
                             R"([?&](?:code|(?:access|id|refresh)_token|state)=[A-Za-z0-9._~+/=-]{16,})", ci),
          folded({"code=", "_token=", "state="}));
    r.add(maskingValue(
        "env_secret_assignment",
        R"(\b(?:[A-Z0-9]+_)*(?:TOKEN|SECRET|KEY|PASS|PASSWORD|PASSWD|PASSPHRASE)S?(?:_[A-Z0-9]+)*=(?:"[^\s"]{8,}"|'[^\s']{8,}'|[^\s"'(),;]{8,})(?=[\s,;]|$))",
        false),
          cs({"TOKEN", "SECRET", "KEY", "PASS"}));
    r.add(masking(
        "otp_verification_code_contextual",
        R"(\b(?:verification|auth(?:entication)?|security|login|sign[- ]?in|one[- ]?time|otp|2fa|mfa|two[- ]?factor)\s+(?:code|pin)\b[^\n]{0,20}\b\d{4,8}\b)",
        ci),
          folded({"code", "pin"}));
    r.add(masking(
        "iban_contextual",
        R"(\bIBAN\b[^\n]{0,30}\b[A-Z]{2}\d{2}(?:[A-Z0-9]{11,30}|(?: [A-Z0-9]{4}){2,7}(?: [A-Z0-9]{1,4})?)\b)", ci),
          folded({"iban"}));
    r.add(makeRule("iban_checksum",
                         R"(\b[A-Z]{2}\d{2}(?:[A-Z0-9]{11,30}|(?: [A-Z0-9]{4}){2,7}(?: [A-Z0-9]{1,4})?)\b)",
                         RuleAction::Redact{MaskStrategy::full}, false, Checksum::ibanMod97),
          digits());
    r.add(masking("bitcoin_wif_private_key", R"(\b[5KL][1-9A-HJ-NP-Za-km-z]{50,51}\b)"),
          none());
    r.add(makeRule("crypto_seed_phrase_keyword",
                         R"(\b(?:seed\s*phrase|recovery\s*phrase|wallet\s*phrase|mnemonic\s*phrase|BIP\s*0?39)\b)",
                         RuleAction::CountSeedPhraseKeyword{}, ci),
          folded({"phrase", "bip"}));
    return r;
}

const RuleTable& ruleTable() {
    static const RuleTable table = [] {
        RuleTable built = buildRules();
        built.buildScreen();
        return built;
    }();
    return table;
}

// What the prefilters and the patterns read of one version of a line.
class LineView {
public:
    // `decoded`, when given, is the line decoded already.
    explicit LineView(std::string_view line, const LinearText* decoded = nullptr) : line_(line), decoded_(decoded) {
        ascii_ = std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    // Decoded on the first search, shared by every rule until the line changes.
    const LinearText& text() {
        if (decoded_) return *decoded_;
        if (!text_) text_.emplace(line_);
        return *text_;
    }

    bool mayMatch(const Prefilter& prefilter) {
        switch (prefilter.kind) {
            case Prefilter::Kind::none:
                return true;
            case Prefilter::Kind::literal:
                return std::any_of(prefilter.anyOf.begin(), prefilter.anyOf.end(),
                                   [&](std::string_view literal) { return line_.find(literal) != std::string_view::npos; });
            case Prefilter::Kind::foldedLiteral: {
                // Case-insensitive matching folds some non-ASCII letters onto ASCII ones (the
                // Kelvin sign onto k, the long s onto s).
                if (!ascii_) return true;
                if (!lower_) {
                    lower_.emplace(line_);
                    for (char& c : *lower_) {
                        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                    }
                }
                return std::any_of(prefilter.anyOf.begin(), prefilter.anyOf.end(),
                                   [&](std::string_view literal) { return lower_->find(literal) != std::string::npos; });
            }
            case Prefilter::Kind::digit:
                // \d also matches the decimal digits of other scripts.
                return !ascii_ || std::any_of(line_.begin(), line_.end(), [](char c) { return c >= '0' && c <= '9'; });
        }
        return true;
    }

private:
    std::string_view line_;
    const LinearText* decoded_;
    bool ascii_ = true;
    std::optional<std::string> lower_;
    std::optional<LinearText> text_;
};

struct WholeTextPatterns {
    LinearRegex pemPrivateKey;
    LinearRegex pemOpenPrivateKey;
    LinearRegex ssnLabel;
    LinearRegex ssnDocumentNumber;
};

const WholeTextPatterns& wholeTextPatterns() {
    static const WholeTextPatterns patterns = [] {
        LinearRegexOptions dotAll;
        dotAll.dotMatchesLineSeparators = true;
        LinearRegexOptions insensitive;
        insensitive.caseInsensitive = true;
        // RFC 7468 boundaries: an optional label of capitals, digits and spaces before PRIVATE KEY.
        constexpr std::string_view begin = R"(-----BEGIN (?:[A-Z0-9 ]+ )?PRIVATE KEY(?: BLOCK)?-----)";
        constexpr std::string_view end = R"(-----END (?:[A-Z0-9 ]+ )?PRIVATE KEY(?: BLOCK)?-----)";
        return WholeTextPatterns{
            LinearRegex(std::string(begin) + ".*?" + std::string(end), dotAll),
            LinearRegex(std::string(begin) + ".*", dotAll),
            // The label's opening words are screened for first (mayHoldSsnLabel): a new opening word
            // goes there too, and in the test's label table, or pages holding only it are never searched.
            LinearRegex(R"((?:\bssn\b|\bss\s*#|\bsocial\s*security(?:\s*(?:no\.?|number|#))?|\btax\s*id\b))", insensitive),
            LinearRegex(R"(\b\d{3}[-\s]?\d{2}[-\s]?\d{4}\b)"),
        };
    }();
    return patterns;
}

bool isAsciiWordByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Whether the word starting at byte `at` of ASCII text may open a social security label.
bool opensSsnLabel(std::string_view text, size_t at) {
    if (at > 0 && isAsciiWordByte(text[at - 1])) return false;
    const auto startsWith = [&](std::string_view lower) {
        if (text.size() - at < lower.size()) return false;
        for (size_t i = 0; i < lower.size(); ++i) {
            if ((text[at + i] | 0x20) != lower[i]) return false;
        }
        return true;
    };
    return startsWith("ss") || startsWith("social") || startsWith("tax");
}

// A cheap necessary condition for the label search: a word opening "ss", "social" or "tax" in any
// letter case. The search costs a pass over the whole page at every capture, and few pages hold
// such a word. Text that is not all ASCII is searched regardless: case folding takes other letters
// onto these (the long s onto s, the sharp s onto ss).
bool mayHoldSsnLabel(std::string_view text) {
    constexpr uint64_t lowerCaseBits = byteWords::ones * 0x20;
    size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        const uint64_t word = byteWords::at(text, at);
        if (word & byteWords::highs) return true;
        // Lower-cased, every s or t of the eight is an s or a t; other bytes may change, but none into these.
        const uint64_t lowered = word | lowerCaseBits;
        if (!byteWords::anyEqual(lowered, 's') && !byteWords::anyEqual(lowered, 't')) continue;
        for (size_t i = at; i < at + 8; ++i) {
            if (opensSsnLabel(text, i)) return true;
        }
    }
    for (; at < text.size(); ++at) {
        if (static_cast<unsigned char>(text[at]) >= 0x80 || opensSsnLabel(text, at)) return true;
    }
    return false;
}

bool containsMarker(std::string_view text) {
    if (text.size() < markerPrefix.size()) return false;
    for (size_t i = 0; i + markerPrefix.size() <= text.size(); ++i) {
        bool same = true;
        for (size_t j = 0; j < markerPrefix.size(); ++j) {
            char c = text[i + j];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != markerPrefix[j]) {
                same = false;
                break;
            }
        }
        if (same) return true;
    }
    return false;
}

std::string marker(std::string_view ruleId) {
    std::string out(markerPrefix);
    out += ruleId;
    out += ']';
    return out;
}

struct Counters {
    int paymentKeywords = 0;
    int cardNumberRuns = 0;
    int seedPhraseKeywords = 0;
};

class Redactor {
public:
    Outcome outcome;
    Counters counters;

    void addHits(const std::string& ruleId, int count) {
        if (count > 0) outcome.hitsByRule[ruleId] += count;
    }

    // Every match of `regex` not already holding a marker becomes the marker of `id`.
    std::string replaceWholeText(const std::string& text, const LinearRegex& regex, const std::string& id) {
        return replaceWholeText(text, LinearText(text), regex, id);
    }

    // The same, with `text` decoded already.
    std::string replaceWholeText(const std::string& text, const LinearText& decoded, const LinearRegex& regex,
                                 const std::string& id) {
        const std::vector<RegexMatch::Range> found = regex.matches(decoded);
        if (found.empty()) return text;
        std::string out;
        out.reserve(text.size());
        size_t copied = 0;
        int replaced = 0;
        for (const RegexMatch::Range& range : found) {
            const std::string_view matched = std::string_view(text).substr(range.offset, range.length);
            out.append(text, copied, range.offset - copied);
            if (containsMarker(matched)) {
                out.append(matched);
            } else {
                out += marker(id);
                ++replaced;
            }
            copied = range.offset + range.length;
        }
        out.append(text, copied);
        outcome.redactionCount += replaced;
        addHits(id, replaced);
        return out;
    }

    std::string redactPEMBlocks(std::string text) {
        // Both patterns need these words; most texts have none and skip both searches.
        if (text.find("PRIVATE KEY") == std::string::npos) return text;
        const WholeTextPatterns& patterns = wholeTextPatterns();
        text = replaceWholeText(text, patterns.pemPrivateKey, "pem_private_key");
        return replaceWholeText(text, patterns.pemOpenPrivateKey, "pem_private_key_open");
    }

    // `decoded` is `text` decoded; the text comes back masked when it holds a label.
    std::optional<std::string> redactLabeledSSNs(const std::string& text, const LinearText& decoded) {
        const WholeTextPatterns& patterns = wholeTextPatterns();
        if (!mayHoldSsnLabel(text) || !patterns.ssnLabel.isMatch(decoded)) return std::nullopt;
        return replaceWholeText(text, decoded, patterns.ssnDocumentNumber, "us_ssn_page_contextual");
    }

    // `decoded` is the line decoded; `mayMatch` the rules that may find something in it, when known.
    std::string redactLine(std::string line, const LinearText& decoded, const std::optional<std::vector<int>>& mayMatch) {
        const RuleTable& table = ruleTable();
        std::vector<bool> screenedOut;
        if (mayMatch) {
            screenedOut.assign(table.rules.size(), true);
            for (const int index : *mayMatch) screenedOut[static_cast<size_t>(index)] = false;
        }
        std::optional<LineView> view;
        view.emplace(line, &decoded);
        for (size_t index = 0; index < table.rules.size(); ++index) {
            const Rule& rule = table.rules[index];
            // The screen looked at the line as it came; once masked, it is looked at afresh.
            if (!screenedOut.empty() && screenedOut[index]) continue;
            if (!view) view.emplace(line);
            if (!view->mayMatch(table.prefilters[index])) continue;
            std::visit(
                [&](const auto& action) {
                    using A = std::decay_t<decltype(action)>;
                    if constexpr (std::is_same_v<A, RuleAction::Redact>) {
                        std::string masked = maskLine(line, view->text(), rule, action.strategy);
                        if (masked != line) {
                            line = std::move(masked);
                            view.reset();
                            screenedOut.clear();
                        }
                    } else if constexpr (std::is_same_v<A, RuleAction::CountPaymentFormLabel>) {
                        addHits(rule.id, countMatches(LinearText(trimmingBlanks(line)), rule));
                    } else {
                        const int count = countMatches(view->text(), rule);
                        if constexpr (std::is_same_v<A, RuleAction::CountPaymentKeyword>) counters.paymentKeywords += count;
                        if constexpr (std::is_same_v<A, RuleAction::CountPaymentCardNumber>) counters.cardNumberRuns += count;
                        if constexpr (std::is_same_v<A, RuleAction::CountSeedPhraseKeyword>) {
                            counters.seedPhraseKeywords += count;
                        }
                        addHits(rule.id, count);
                    }
                },
                rule.action);
        }
        return line;
    }

private:
    static int countMatches(const LinearText& line, const Rule& rule) {
        int count = 0;
        for (const RegexMatch::Range& range : rule.regex.matches(line)) {
            if (!containsMarker(line.text().substr(range.offset, range.length))) ++count;
        }
        return count;
    }

    std::string maskLine(const std::string& line, const LinearText& decoded, const Rule& rule, MaskStrategy strategy) {
        const std::vector<RegexMatch::Range> found = rule.regex.matches(decoded);
        if (found.empty()) return line;
        const std::string_view text = line;
        std::string out;
        out.reserve(line.size());
        size_t copied = 0;
        for (const RegexMatch::Range& range : found) {
            const std::string_view matched = text.substr(range.offset, range.length);
            out.append(text.substr(copied, range.offset - copied));
            copied = range.offset + range.length;
            if (containsMarker(matched)) {
                out.append(matched);
                continue;
            }
            std::string_view passing = matched;
            if (rule.checksum) {
                std::optional<std::string_view> prefix = checksumPassingPrefix(matched, *rule.checksum);
                if (!prefix) {
                    out.append(matched);
                    continue;
                }
                passing = *prefix;
            }
            ++outcome.redactionCount;
            addHits(rule.id, 1);
            if (strategy == MaskStrategy::valueAfterSeparator) {
                out += maskValueAfterSeparator(matched, rule.id);
            } else {
                out += marker(rule.id);
                out.append(matched.substr(passing.size()));
            }
        }
        out.append(text.substr(copied));
        return out;
    }

    static std::string maskValueAfterSeparator(std::string_view matched, const std::string& ruleId) {
        const size_t separator = matched.find_first_of(":=");
        if (separator == std::string_view::npos) return marker(ruleId);
        size_t valueStart = separator + 1;
        while (valueStart < matched.size() && (matched[valueStart] == ' ' || matched[valueStart] == '\t')) ++valueStart;
        std::string out(matched.substr(0, valueStart));
        const std::string_view value = matched.substr(valueStart);
        if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
            const char quote = value.front();
            out += quote;
            out += marker(ruleId);
            if (value.size() >= 2 && value.back() == quote) out += quote;
            return out;
        }
        out += marker(ruleId);
        return out;
    }

    static std::optional<std::string_view> checksumPassingPrefix(std::string_view matched, Checksum checksum) {
        if (passes(matched, checksum)) return matched;
        if (checksum == Checksum::luhn) return std::nullopt;
        std::string_view candidate = matched;
        for (;;) {
            const size_t space = candidate.rfind(' ');
            if (space == std::string_view::npos) return std::nullopt;
            candidate = candidate.substr(0, space);
            if (passes(candidate, checksum)) return candidate;
        }
    }

    static bool passes(std::string_view candidate, Checksum checksum) {
        return checksum == Checksum::luhn ? passesLuhn(candidate) : passesIbanMod97(candidate);
    }

    // Without leading and trailing space separators (Zs, the no-break space included) and tabs.
    static std::string_view trimmingBlanks(std::string_view line) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
        const auto length = static_cast<int32_t>(line.size());
        int32_t start = 0;
        while (start < length) {
            int32_t next = start;
            UChar32 scalar;
            U8_NEXT(bytes, next, length, scalar);
            if (scalar != '\t' && u_charType(scalar) != U_SPACE_SEPARATOR) break;
            start = next;
        }
        int32_t end = length;
        while (end > start) {
            int32_t previous = end;
            UChar32 scalar;
            U8_PREV(bytes, start, previous, scalar);
            if (scalar != '\t' && u_charType(scalar) != U_SPACE_SEPARATOR) break;
            end = previous;
        }
        return line.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    }
};

std::string normalizingLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (size_t i = text.find('\r'); i != std::string_view::npos; i = text.find('\r', copied)) {
        out.append(text.substr(copied, i - copied));
        out += '\n';
        copied = i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
    }
    out.append(text.substr(copied));
    return out;
}

std::optional<DropReason> dropReasonFor(const Counters& counters, const std::map<std::string, int>& hits) {
    if (counters.seedPhraseKeywords >= 1) return DropReason::cryptoSeedPhrase;
    if (counters.paymentKeywords >= 1 && counters.cardNumberRuns >= 1) return DropReason::paymentCardContext;
    if (hits.contains("payment_form_security_code_label") &&
        (hits.contains("payment_form_card_number_label") || hits.contains("payment_form_expiry_label"))) {
        return DropReason::paymentCardEntryForm;
    }
    return std::nullopt;
}

}  // namespace

const std::vector<Rule>& rules() { return ruleTable().rules; }

bool passesLuhn(std::string_view candidate) {
    std::vector<int> digits;
    for (char c : candidate) {
        if (c >= '0' && c <= '9') digits.push_back(c - '0');
    }
    if (digits.size() < 13 || digits.size() > 19) return false;
    int sum = 0;
    bool doubled = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int digit = *it;
        if (doubled) {
            digit *= 2;
            if (digit > 9) digit -= 9;
        }
        sum += digit;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

bool passesIbanMod97(std::string_view candidate) {
    std::string compact;
    for (char c : candidate) {
        if (c != ' ') compact += c;
    }
    if (compact.size() < 15 || compact.size() > 34) return false;
    std::rotate(compact.begin(), compact.begin() + 4, compact.end());
    int remainder = 0;
    for (char c : compact) {
        if (c >= '0' && c <= '9') {
            remainder = (remainder * 10 + (c - '0')) % 97;
        } else if (c >= 'A' && c <= 'Z') {
            remainder = (remainder * 100 + (c - 'A' + 10)) % 97;
        } else {
            return false;
        }
    }
    return remainder == 1;
}

Outcome redact(std::string_view text) {
    if (text.empty()) return Outcome{};
    Redactor redactor;
    std::string normalized = normalizingLineEnds(text);
    normalized = redactor.redactPEMBlocks(std::move(normalized));
    // Decoded once for the label search and every line.
    std::optional<LinearText> decoded;
    decoded.emplace(normalized);
    if (std::optional<std::string> masked = redactor.redactLabeledSSNs(normalized, *decoded)) {
        decoded.reset();
        normalized = std::move(*masked);
        decoded.emplace(normalized);
    }

    const LinearRegexSet& screen = *ruleTable().screen;
    // The text is copied out only from the first line masking changes, up to each changed line:
    // most texts have none, and are answered as they are.
    std::string result;
    bool changed = false;
    size_t copied = 0;
    size_t lineStart = 0;
    // Lines that nothing may be found in are passed over a stretch at a time, once a few have come
    // in a row: lines that something may be found in tend to come together, and among them each
    // line is asked on its own.
    constexpr int cleanLinesBeforeStretch = 8;
    LinearLineSearch lines(screen, *decoded);
    int cleanLines = cleanLinesBeforeStretch;
    for (;;) {
        if (cleanLines >= cleanLinesBeforeStretch) {
            const std::optional<size_t> next = lines.nextLineThatMayMatch(lineStart);
            if (!next) break;
            lineStart = *next;
            cleanLines = 0;
        }
        size_t lineEnd = normalized.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = normalized.size();
        const std::string_view line = std::string_view(normalized).substr(lineStart, lineEnd - lineStart);
        if (!line.empty()) {
            const LinearText decodedLine(*decoded, lineStart, lineEnd);
            std::optional<std::vector<int>> mayMatch = screen.mayMatch(decodedLine);
            if (mayMatch && mayMatch->empty()) {
                ++cleanLines;
            } else {
                std::string masked = redactor.redactLine(std::string(line), decodedLine, mayMatch);
                if (masked != line) {
                    if (!changed) result.reserve(normalized.size());
                    changed = true;
                    result.append(normalized, copied, lineStart - copied);
                    result += masked;
                    copied = lineEnd;
                }
                cleanLines = 0;
            }
        }
        if (lineEnd == normalized.size()) break;
        lineStart = lineEnd + 1;
    }
    if (changed) {
        result.append(normalized, copied);
        redactor.outcome.text = std::move(result);
    } else {
        redactor.outcome.text = std::move(normalized);
    }
    redactor.outcome.dropReason = dropReasonFor(redactor.counters, redactor.outcome.hitsByRule);
    return std::move(redactor.outcome);
}

}  // namespace tarvik::ObservationRedaction
