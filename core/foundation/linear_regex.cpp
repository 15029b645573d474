#include "foundation/linear_regex.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

#include "foundation/text.hpp"

#include <re2/re2.h>
#include <re2/set.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tarvik {
namespace {

// The image's alphabet. Boundary bytes sit between characters; a character byte is the ASCII
// character itself or, for characters no pattern names one by one, a byte that stands for its kind.
constexpr unsigned char boundaryByte = 0x01;
constexpr unsigned char noBoundaryByte = 0x02;
enum : unsigned char {
    // Any other character, the ASCII control characters other than tab to carriage return included.
    otherByte = 0x80,
    // A decimal digit outside ASCII.
    digitByte,
    // White space outside ASCII that does not end a line.
    spaceByte,
    // U+0085, U+2028 and U+2029.
    lineEndByte,
    // U+212A and U+017F, whose case folding is k and s.
    kelvinByte,
    longSByte,
    // Characters whose full case folding is two or three ASCII letters.
    foldSSByte,
    foldFFByte,
    foldFIByte,
    foldFLByte,
    foldFFIByte,
    foldFFLByte,
    foldSTByte,
    lastCharacterByte = foldSTByte,
};

struct MultiLetterFold {
    unsigned char byte;
    std::string_view letters;
};
constexpr MultiLetterFold multiLetterFolds[] = {
    {foldSSByte, "ss"}, {foldFFByte, "ff"},   {foldFIByte, "fi"},   {foldFLByte, "fl"},
    {foldFFIByte, "ffi"}, {foldFFLByte, "ffl"}, {foldSTByte, "st"},
};

// The image bytes and word characters of ASCII, looked up: most text is ASCII.
constexpr auto asciiWordCharacters = [] {
    std::array<bool, 0x80> table{};
    for (int c = 0; c < 0x80; ++c) table[static_cast<size_t>(c)] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                                                                  (c >= 'a' && c <= 'z') || c == '_';
    return table;
}();
constexpr auto asciiImageBytes = [] {
    std::array<unsigned char, 0x80> table{};
    for (int c = 0; c < 0x80; ++c) {
        table[static_cast<size_t>(c)] =
            (c >= 0x09 && c <= 0x0D) || (c >= 0x20 && c < 0x7F) ? static_cast<unsigned char>(c)
                                                                : static_cast<unsigned char>(otherByte);
    }
    return table;
}();

// An ASCII character's boundary byte and character byte, by whether a word character came before
// it (0x80 when one did, else 0) and the character; and that index part for the next character.
// Four bytes wide, so an entry is found by a scaled index alone, not a multiplication per character.
struct alignas(4) AsciiImagePair {
    char bytes[2];
    uint8_t afterWord;
};
constexpr auto asciiImagePairs = [] {
    std::array<AsciiImagePair, 0x100> table{};
    for (size_t previous = 0; previous < 2; ++previous) {
        for (size_t c = 0; c < 0x80; ++c) {
            const bool isWord = asciiWordCharacters[c];
            table[previous << 7 | c] = AsciiImagePair{
                {static_cast<char>(isWord != (previous != 0) ? boundaryByte : noBoundaryByte),
                 static_cast<char>(asciiImageBytes[c])},
                static_cast<uint8_t>(isWord ? 0x80 : 0)};
        }
    }
    return table;
}();

unsigned char imageByte(UChar32 c) {
    if (c >= 0 && c < 0x80) return asciiImageBytes[static_cast<size_t>(c)];
    switch (c) {
        case 0x212A: return kelvinByte;
        case 0x017F: return longSByte;
        case 0x00DF:
        case 0x1E9E: return foldSSByte;
        case 0xFB00: return foldFFByte;
        case 0xFB01: return foldFIByte;
        case 0xFB02: return foldFLByte;
        case 0xFB03: return foldFFIByte;
        case 0xFB04: return foldFFLByte;
        case 0xFB05:
        case 0xFB06: return foldSTByte;
        case 0x0085:
        case 0x2028:
        case 0x2029: return lineEndByte;
        default: break;
    }
    if (c < 0) return otherByte;
    if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return spaceByte;
    if (u_charType(c) == U_DECIMAL_DIGIT_NUMBER) return digitByte;
    return otherByte;
}

// ICU's word boundaries skip combining marks and format characters: neither side of a boundary.
bool skippedByWordBoundary(UChar32 c) {
    return c >= 0x80 && (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || u_charType(c) == U_FORMAT_CHAR);
}

// ICU's word characters: letters, marks, decimal digits, connector punctuation and the joiners.
bool isWordCharacter(UChar32 c) {
    if (c < 0) return false;
    if (c < 0x80) return asciiWordCharacters[static_cast<size_t>(c)];
    if (c == 0x200C || c == 0x200D) return true;
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
           (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

using ByteSet = std::bitset<256>;

ByteSet allCharacters() {
    ByteSet set;
    for (int b = 0x09; b <= 0x0D; ++b) set.set(b);
    for (int b = 0x20; b < 0x7F; ++b) set.set(b);
    for (int b = otherByte; b <= lastCharacterByte; ++b) set.set(b);
    return set;
}

ByteSet lineEnds() {
    ByteSet set;
    for (int b : {'\n', '\x0B', '\x0C', '\r'}) set.set(static_cast<size_t>(b));
    set.set(lineEndByte);
    return set;
}

ByteSet digits() {
    ByteSet set;
    for (int b = '0'; b <= '9'; ++b) set.set(b);
    set.set(digitByte);
    return set;
}

ByteSet spaces() {
    ByteSet set;
    for (int b = 0x09; b <= 0x0D; ++b) set.set(b);
    set.set(' ');
    set.set(spaceByte);
    set.set(lineEndByte);
    return set;
}

// Adds what case-insensitive matching lets each ASCII letter of `set` stand for.
void closeOverCase(ByteSet& set) {
    for (int c = 'a'; c <= 'z'; ++c) {
        const int upper = c - 'a' + 'A';
        if (set.test(c) || set.test(upper)) {
            set.set(c);
            set.set(upper);
        }
    }
    if (set.test('k')) set.set(kelvinByte);
    if (set.test('s')) set.set(longSByte);
}

struct Node {
    enum class Kind { characters, sequence, alternation, repeat, wordBoundary, textStart, textEnd, lookBehind, lookAhead };
    Kind kind = Kind::sequence;
    ByteSet set;
    // A literal ASCII character written as itself: literal runs fold in full when case-insensitive.
    char literal = 0;
    std::vector<Node> children;
    int min = 0;
    int max = 0;  // -1: unbounded
    bool lazy = false;
    bool negative = false;
};

Node makeNode(Node::Kind kind) {
    Node node;
    node.kind = kind;
    return node;
}

class Parser {
public:
    Parser(std::string_view pattern, LinearRegexOptions options) : pattern_(pattern), options_(options) {}

    Node parse() {
        Node node = alternation();
        if (position_ != pattern_.size()) fail("unbalanced parenthesis");
        return node;
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw RegexError("Pattern \"" + std::string(pattern_) + "\" cannot be matched in linear time: " + why +
                         " at offset " + std::to_string(position_));
    }

    bool atEnd() const { return position_ >= pattern_.size(); }
    char peek() const { return atEnd() ? '\0' : pattern_[position_]; }
    char next() {
        if (atEnd()) fail("unexpected end");
        return pattern_[position_++];
    }
    bool take(std::string_view text) {
        if (pattern_.substr(position_, text.size()) != text) return false;
        position_ += text.size();
        return true;
    }

    Node alternation() {
        Node first = sequence();
        if (peek() != '|') return first;
        Node node = makeNode(Node::Kind::alternation);
        node.children.push_back(std::move(first));
        while (peek() == '|') {
            ++position_;
            node.children.push_back(sequence());
        }
        return node;
    }

    Node sequence() {
        Node node = makeNode(Node::Kind::sequence);
        while (!atEnd() && peek() != '|' && peek() != ')') node.children.push_back(quantified(atom()));
        return node;
    }

    Node quantified(Node atom) {
        int min = 0;
        int max = 0;
        switch (peek()) {
            case '*': min = 0, max = -1; break;
            case '+': min = 1, max = -1; break;
            case '?': min = 0, max = 1; break;
            case '{': break;
            default: return atom;
        }
        if (next() == '{') {
            min = number();
            max = min;
            if (take(",")) max = peek() == '}' ? -1 : number();
            if (next() != '}') fail("malformed count");
            if (max != -1 && max < min) fail("count out of order");
        }
        if (atom.kind != Node::Kind::characters && atom.kind != Node::Kind::sequence &&
            atom.kind != Node::Kind::alternation) {
            fail("quantified assertion");
        }
        Node node = makeNode(Node::Kind::repeat);
        node.min = min;
        node.max = max;
        if (peek() == '?') {
            node.lazy = true;
            ++position_;
        } else if (peek() == '+') {
            fail("possessive quantifier");
        }
        node.children.push_back(std::move(atom));
        return node;
    }

    int number() {
        if (peek() < '0' || peek() > '9') fail("count without digits");
        int value = 0;
        while (peek() >= '0' && peek() <= '9') {
            value = value * 10 + (next() - '0');
            if (value > 1000) fail("count too large");
        }
        return value;
    }

    // `set` is already closed over case when it comes from a class.
    Node characters(ByteSet set, char literal = 0, bool closed = false) {
        Node node = makeNode(Node::Kind::characters);
        if (options_.caseInsensitive && !closed) closeOverCase(set);
        node.set = set;
        node.literal = options_.caseInsensitive ? literal : 0;
        return node;
    }

    static ByteSet single(char c) {
        ByteSet set;
        set.set(static_cast<unsigned char>(c));
        return set;
    }

    Node atom() {
        const char c = next();
        if (static_cast<unsigned char>(c) >= 0x80) fail("non-ASCII pattern text");
        switch (c) {
            case '(': return group();
            case '[': return characters(characterClass(), 0, true);
            case '.': {
                ByteSet set = allCharacters();
                if (!options_.dotMatchesLineSeparators) set &= ~lineEnds();
                return characters(set);
            }
            case '^': return makeNode(Node::Kind::textStart);
            case '$': return makeNode(Node::Kind::textEnd);
            case '\\': return escape();
            case '*':
            case '+':
            case '?':
            case '{':
            case '}':
            case ']': fail("misplaced metacharacter");
            default: return characters(single(c), c);
        }
    }

    Node group() {
        Node node;
        if (take("?:")) {
            node = alternation();
        } else if (pattern_.substr(position_, 3) == "?<!" || pattern_.substr(position_, 3) == "?<=" ||
                   pattern_.substr(position_, 2) == "?!" || pattern_.substr(position_, 2) == "?=") {
            const bool behind = pattern_[position_ + 1] == '<';
            position_ += behind ? 2 : 1;
            node = makeNode(behind ? Node::Kind::lookBehind : Node::Kind::lookAhead);
            node.negative = next() == '!';
            node.children.push_back(alternation());
        } else if (peek() == '?') {
            fail("unsupported group");
        } else {
            node = alternation();
        }
        if (next() != ')') fail("unclosed group");
        return node;
    }

    Node escape() {
        const char c = next();
        switch (c) {
            case 'b': return makeNode(Node::Kind::wordBoundary);
            case 'd': return characters(digits());
            case 's': return characters(spaces());
            case 'S': return characters(allCharacters() & ~spaces());
            case 'n': return characters(single('\n'));
            case 't': return characters(single('\t'));
            default:
                if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) fail("unsupported escape");
                return characters(single(c), c);
        }
    }

    // After "[": the members up to "]", negated when it opens with "^".
    ByteSet characterClass() {
        const bool negated = peek() == '^';
        if (negated) ++position_;
        ByteSet set;
        bool first = true;
        while (peek() != ']' || first) {
            if (atEnd()) fail("unclosed class");
            if (peek() == '[' || pattern_.substr(position_, 2) == "&&") fail("nested class");
            first = false;
            char low = next();
            if (low == '\\') {
                const char c = next();
                switch (c) {
                    case 'd': set |= digits(); continue;
                    case 's': set |= spaces(); continue;
                    case 'S': set |= allCharacters() & ~spaces(); continue;
                    case 'n': low = '\n'; break;
                    case 't': low = '\t'; break;
                    default:
                        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
                            fail("unsupported escape in class");
                        }
                        low = c;
                }
            }
            if (static_cast<unsigned char>(low) >= 0x80) fail("non-ASCII pattern text");
            char high = low;
            if (peek() == '-' && position_ + 1 < pattern_.size() && pattern_[position_ + 1] != ']') {
                ++position_;
                high = next();
                if (high == '\\' || static_cast<unsigned char>(high) >= 0x80 || high < low) fail("malformed range");
            }
            for (int b = static_cast<unsigned char>(low); b <= static_cast<unsigned char>(high); ++b) set.set(b);
        }
        ++position_;
        set &= allCharacters();
        if (options_.caseInsensitive) closeOverCase(set);
        return negated ? allCharacters() & ~set : set;
    }

    std::string_view pattern_;
    LinearRegexOptions options_;
    size_t position_ = 0;
};

std::string hexByte(int b) {
    static constexpr char digits[] = "0123456789abcdef";
    return std::string("\\x") + digits[b >> 4] + digits[b & 15];
}

std::string setText(const ByteSet& set) {
    if (set.none()) return "[^\\x00-\\xff]";
    if (set.count() == 1) {
        for (int b = 0; b < 256; ++b) {
            if (set.test(b)) return hexByte(b);
        }
    }
    std::string out = "[";
    for (int b = 0; b < 256; ++b) {
        if (!set.test(b)) continue;
        int end = b;
        while (end + 1 < 256 && set.test(end + 1)) ++end;
        out += hexByte(b);
        if (end > b) out += "-" + hexByte(end);
        b = end;
    }
    return out + "]";
}

std::string boundary(bool required) { return required ? "\\x01" : "[\\x01\\x02]"; }

bool nullable(const Node& node) {
    switch (node.kind) {
        case Node::Kind::characters: return false;
        case Node::Kind::sequence:
            return std::all_of(node.children.begin(), node.children.end(), [](const Node& n) { return nullable(n); });
        case Node::Kind::alternation:
            return std::any_of(node.children.begin(), node.children.end(), [](const Node& n) { return nullable(n); });
        case Node::Kind::repeat: return node.min == 0 || nullable(node.children[0]);
        default: return true;
    }
}

// Whether a word boundary inside `node` can be the last thing it matched, to be checked at what
// follows it.
bool mayEndWithBoundary(const Node& node) {
    switch (node.kind) {
        case Node::Kind::wordBoundary: return true;
        case Node::Kind::sequence:
            for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
                if (mayEndWithBoundary(*it)) return true;
                if (!nullable(*it)) return false;
            }
            return false;
        case Node::Kind::alternation:
            return std::any_of(node.children.begin(), node.children.end(),
                               [](const Node& n) { return mayEndWithBoundary(n); });
        case Node::Kind::repeat: return mayEndWithBoundary(node.children[0]);
        default: return false;
    }
}

bool holdsTextEnd(const Node& node) {
    if (node.kind == Node::Kind::textEnd) return true;
    return std::any_of(node.children.begin(), node.children.end(), [](const Node& n) { return holdsTextEnd(n); });
}

// What follows the part being written: it is given whether a word boundary is still owed.
struct Continuation {
    std::function<std::string(bool)> next;
    // Nothing but the end of the image follows: "$" may stand here.
    bool final = false;
};

// Writes the RE2 form of a parsed pattern over the image: every character is its boundary byte
// and its character byte; a word boundary requires the next boundary byte to be set.
class Writer {
public:
    // `separatedLines`: written for the image of a text of many lines, in which no set of
    // characters holds the line feed: "^" and "$" stand at either side of it too, and no match
    // runs across it. So the image the patterns search serves for the lines as it is.
    explicit Writer(std::string_view pattern, bool separatedLines = false)
        : pattern_(pattern), separatedLines_(separatedLines) {}

    std::string write(const Node& node, bool owed, const Continuation& rest) {
        switch (node.kind) {
            case Node::Kind::characters: return boundary(owed) + characters(node.set) + rest.next(false);
            case Node::Kind::wordBoundary: return rest.next(true);
            case Node::Kind::textStart: return (separatedLines_ ? "(?:^|\\n)" : "^") + rest.next(owed);
            case Node::Kind::textEnd: {
                if (!rest.final) fail("\"$\" before the end");
                // ICU's "$" also stands before one line end that closes the text; that line end is
                // a group of its own, left out of the match.
                return "(?:(" + boundary(owed) + characters(lineEnds()) + boundary(false) + ")|" + boundary(owed) + ")" +
                       (separatedLines_ ? "(?:$|\\n)" : "$");
            }
            case Node::Kind::sequence: return sequence(node.children, 0, owed, rest);
            case Node::Kind::alternation: {
                if (!owed && !needsRest(node)) return "(?:" + joined(node.children) + ")" + rest.next(false);
                std::string out = "(?:";
                for (size_t i = 0; i < node.children.size(); ++i) {
                    if (i > 0) out += "|";
                    out += write(node.children[i], owed, rest);
                }
                return out + ")";
            }
            case Node::Kind::repeat: return repeat(node, owed, rest);
            case Node::Kind::lookBehind:
            case Node::Kind::lookAhead: fail("lookaround inside the pattern");
        }
        return {};
    }

    // `node` on its own: nothing owed before or after it.
    std::string alone(const Node& node) {
        return write(node, false, Continuation{[this](bool owed) -> std::string {
                                                   if (owed) fail("word boundary at the end of a repeated part");
                                                   return {};
                                               },
                                               false});
    }

private:
    [[noreturn]] void fail(const std::string& why) const {
        throw RegexError("Pattern \"" + std::string(pattern_) + "\" cannot be matched in linear time: " + why);
    }

    static bool needsRest(const Node& node) { return mayEndWithBoundary(node) || holdsTextEnd(node); }

    std::string characters(ByteSet set) const {
        if (separatedLines_) set.reset('\n');
        return setText(set);
    }

    std::string joined(const std::vector<Node>& alternatives) {
        std::string out;
        for (size_t i = 0; i < alternatives.size(); ++i) {
            if (i > 0) out += "|";
            out += alone(alternatives[i]);
        }
        return out;
    }

    std::string sequence(const std::vector<Node>& items, size_t index, bool owed, const Continuation& rest) {
        if (index == items.size()) return rest.next(owed);
        const Node& item = items[index];
        if (item.literal != 0) {
            size_t end = index;
            while (end < items.size() && items[end].kind == Node::Kind::characters && items[end].literal != 0) ++end;
            if (end - index >= 2) {
                return boundary(owed) + literalRun(items, index, end) + sequence(items, end, false, rest);
            }
        }
        if (!owed && item.kind != Node::Kind::wordBoundary && !needsRest(item)) {
            return alone(item) + sequence(items, index + 1, false, rest);
        }
        bool restIsEmpty = true;
        for (size_t i = index + 1; i < items.size(); ++i) {
            if (items[i].kind != Node::Kind::wordBoundary) restIsEmpty = false;
        }
        return write(item, owed,
                     Continuation{[&, index](bool stillOwed) { return sequence(items, index + 1, stillOwed, rest); },
                                  rest.final && restIsEmpty});
    }

    // Literal characters of a case-insensitive pattern: ICU compares them with the text folded in
    // full, so one character of the text may stand for two or three of them. The first boundary
    // byte is written by the caller.
    std::string literalRun(const std::vector<Node>& items, size_t index, size_t end) {
        std::vector<std::string> options;
        const auto after = [&](size_t next) {
            return next < end ? boundary(false) + literalRun(items, next, end) : std::string();
        };
        options.push_back(characters(items[index].set) + after(index + 1));
        for (const MultiLetterFold& fold : multiLetterFolds) {
            if (index + fold.letters.size() > end) continue;
            bool same = true;
            for (size_t i = 0; i < fold.letters.size(); ++i) {
                const char letter = items[index + i].literal;
                const char lower = letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
                if (lower != fold.letters[i]) same = false;
            }
            if (same) options.push_back(hexByte(fold.byte) + after(index + fold.letters.size()));
        }
        if (options.size() == 1) return options.front();
        std::string out = "(?:";
        for (size_t i = 0; i < options.size(); ++i) out += (i > 0 ? "|" : "") + options[i];
        return out + ")";
    }

    std::string repeat(const Node& node, bool owed, const Continuation& rest) {
        const Node& child = node.children[0];
        if (needsRest(child)) fail("word boundary or \"$\" inside a repeated part");
        if (!owed) return "(?:" + alone(child) + ")" + quantifier(node.min, node.max, node.lazy) + rest.next(false);
        // The boundary owed falls on the first repetition, or on what follows when there is none.
        if (node.max == 0) return rest.next(true);
        Node fewer = node;
        fewer.min = node.min > 0 ? node.min - 1 : 0;
        fewer.max = node.max == -1 ? -1 : node.max - 1;
        const std::string once = write(child, true, Continuation{[&](bool stillOwed) {
                                                                     return fewer.max == 0 ? rest.next(stillOwed)
                                                                                           : repeat(fewer, stillOwed, rest);
                                                                 },
                                                                 false});
        if (node.min > 0) return once;
        const std::string none = rest.next(true);
        return "(?:" + (node.lazy ? none + "|" + once : once + "|" + none) + ")";
    }

    static std::string quantifier(int min, int max, bool lazy) {
        std::string out;
        if (min == 0 && max == -1) {
            out = "*";
        } else if (min == 1 && max == -1) {
            out = "+";
        } else if (min == 0 && max == 1) {
            out = "?";
        } else if (max == -1) {
            out = "{" + std::to_string(min) + ",}";
        } else if (min == max) {
            out = "{" + std::to_string(min) + "}";
        } else {
            out = "{" + std::to_string(min) + "," + std::to_string(max) + "}";
        }
        return lazy ? out + "?" : out;
    }

    std::string_view pattern_;
    bool separatedLines_;
};

RE2::Options imageOptions() {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    return options;
}

// A stretch's question may be answered wrongly as "may match" and is then asked line by line:
// its automaton is given less room than the screen's, which answers for every line.
RE2::Options linesOptions() {
    RE2::Options options = imageOptions();
    options.set_max_mem(int64_t{4} << 20);
    return options;
}

std::unique_ptr<RE2> compileImagePattern(const std::string& text, std::string_view pattern) {
    auto compiled = std::make_unique<RE2>(text, imageOptions());
    if (!compiled->ok()) {
        throw RegexError("Pattern \"" + std::string(pattern) + "\" does not translate: " + compiled->error());
    }
    return compiled;
}

Continuation imageEnd() { return Continuation{[](bool owed) { return boundary(owed); }, true}; }

int fixedWidth(const Node& node) {
    switch (node.kind) {
        case Node::Kind::characters: return 1;
        case Node::Kind::sequence: {
            int width = 0;
            for (const Node& child : node.children) {
                const int w = fixedWidth(child);
                if (w < 0) return -1;
                width += w;
            }
            return width;
        }
        case Node::Kind::alternation: {
            int width = -2;
            for (const Node& child : node.children) {
                const int w = fixedWidth(child);
                if (w < 0 || (width != -2 && w != width)) return -1;
                width = w;
            }
            return width < 0 ? 0 : width;
        }
        case Node::Kind::repeat:
            if (node.min != node.max) return -1;
            return fixedWidth(node.children[0]) < 0 ? -1 : node.min * fixedWidth(node.children[0]);
        case Node::Kind::wordBoundary: return 0;
        default: return -1;
    }
}

// A condition on the characters around a match, checked in code.
struct EdgeCheck {
    Node::Kind kind = Node::Kind::wordBoundary;  // wordBoundary, lookBehind, lookAhead or alternation
    bool negative = false;
    int width = 0;
    std::unique_ptr<RE2> body;
    // A lookbehind of single characters, one set each, is checked against the image directly.
    std::vector<ByteSet> characters;
    std::vector<EdgeCheck> alternatives;
};

// The sets of a lookbehind body that is nothing but single characters, each standing for itself
// alone (a case-insensitive literal may fold to several), or nothing.
std::optional<std::vector<ByteSet>> characterSets(const Node& body) {
    std::vector<ByteSet> sets;
    const auto add = [&](const Node& node) {
        if (node.kind != Node::Kind::characters || node.literal != 0) return false;
        sets.push_back(node.set);
        return true;
    };
    if (body.kind == Node::Kind::sequence) {
        for (const Node& child : body.children) {
            if (!add(child)) return std::nullopt;
        }
    } else if (!add(body)) {
        return std::nullopt;
    }
    return sets;
}

// Whether checking costs a look at a few bytes of the image, no search.
bool isDirect(const EdgeCheck& check) {
    switch (check.kind) {
        case Node::Kind::wordBoundary: return true;
        case Node::Kind::lookBehind: return !check.body;
        case Node::Kind::alternation:
            return std::all_of(check.alternatives.begin(), check.alternatives.end(),
                               [](const EdgeCheck& alternative) { return isDirect(alternative); });
        default: return false;
    }
}

bool isLeadingCheck(const Node& node) {
    if (node.kind == Node::Kind::lookBehind) return true;
    if (node.kind != Node::Kind::alternation) return false;
    bool anyLookBehind = false;
    for (const Node& alternative : node.children) {
        const Node* only = &alternative;
        if (alternative.kind == Node::Kind::sequence) {
            if (alternative.children.size() != 1) return false;
            only = &alternative.children[0];
        }
        if (only->kind == Node::Kind::lookBehind) {
            anyLookBehind = true;
        } else if (only->kind != Node::Kind::wordBoundary) {
            return false;
        }
    }
    return anyLookBehind;
}

EdgeCheck makeCheck(const Node& node, std::string_view pattern) {
    EdgeCheck check;
    check.kind = node.kind;
    check.negative = node.negative;
    if (node.kind == Node::Kind::sequence && node.children.size() == 1) return makeCheck(node.children[0], pattern);
    if (node.kind == Node::Kind::alternation) {
        for (const Node& alternative : node.children) check.alternatives.push_back(makeCheck(alternative, pattern));
    } else if (node.kind == Node::Kind::lookBehind || node.kind == Node::Kind::lookAhead) {
        const Node& body = node.children[0];
        if (node.kind == Node::Kind::lookBehind) {
            check.width = fixedWidth(body);
            if (check.width < 0) throw RegexError("Pattern \"" + std::string(pattern) + "\": lookbehind of varying width");
            if (std::optional<std::vector<ByteSet>> sets = characterSets(body)) {
                check.characters = std::move(*sets);
                return check;
            }
        }
        Writer writer(pattern);
        check.body = compileImagePattern(writer.write(body, false, imageEnd()), pattern);
    }
    return check;
}

bool passes(const EdgeCheck& check, std::string_view image, size_t character) {
    switch (check.kind) {
        case Node::Kind::wordBoundary: return image[2 * character] == static_cast<char>(boundaryByte);
        case Node::Kind::alternation:
            return std::any_of(check.alternatives.begin(), check.alternatives.end(),
                               [&](const EdgeCheck& alternative) { return passes(alternative, image, character); });
        case Node::Kind::lookBehind: {
            const size_t width = static_cast<size_t>(check.width);
            if (!check.body) {
                bool found = character >= width;
                for (size_t i = 0; found && i < width; ++i) {
                    found = check.characters[i].test(static_cast<unsigned char>(image[2 * (character - width + i) + 1]));
                }
                return found != check.negative;
            }
            const bool found = character >= width && check.body->Match(re2::StringPiece(image.data(), image.size()),
                                                                        2 * (character - width), 2 * character + 1,
                                                                        RE2::ANCHOR_BOTH, nullptr, 0);
            return found != check.negative;
        }
        case Node::Kind::lookAhead: {
            const bool found = check.body->Match(re2::StringPiece(image.data(), image.size()), 2 * character, image.size(),
                                                 RE2::ANCHOR_START, nullptr, 0);
            return found != check.negative;
        }
        default: return false;
    }
}

}  // namespace

LinearText::LinearText(std::string_view utf8) : text_(utf8) {
    // Sized for one byte a character and written over before read: a whole window's text is
    // decoded at every capture, and zeroing the room first cost as much as writing it.
    ownImage_ = std::make_unique_for_overwrite<char[]>(utf8.size() * 2 + 1);
    char* image = ownImage_.get();
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int64_t>(utf8.size());
    bool previousIsWord = false;
    if (text::isAscii(utf8)) {
        // ASCII, as most text is: a byte a character, so no offsets are kept, and each character's
        // two bytes are looked up at once by the character and whether a word character came before.
        size_t afterWord = 0;
        for (int64_t index = 0; index < length; ++index) {
            const AsciiImagePair& pair = asciiImagePairs[afterWord | bytes[index]];
            std::memcpy(image, pair.bytes, sizeof pair.bytes);
            image += sizeof pair.bytes;
            afterWord = pair.afterWord;
        }
        previousIsWord = afterWord != 0;
        *image++ = static_cast<char>(previousIsWord ? boundaryByte : noBoundaryByte);
        characters_ = utf8.size();
        image_ = std::string_view(ownImage_.get(), static_cast<size_t>(image - ownImage_.get()));
        return;
    }
    ownOffsets_ = std::make_unique_for_overwrite<size_t[]>(utf8.size() + 1);
    size_t* offsets = ownOffsets_.get();
    int64_t index = 0;
    while (index < length) {
        *offsets++ = static_cast<size_t>(index);
        UChar32 c = bytes[index];
        bool isBoundary = false;
        unsigned char character = 0;
        if (c < 0x80) {
            ++index;
            const bool isWord = asciiWordCharacters[static_cast<size_t>(c)];
            isBoundary = isWord != previousIsWord;
            previousIsWord = isWord;
            character = asciiImageBytes[static_cast<size_t>(c)];
        } else {
            U8_NEXT(bytes, index, length, c);
            if (!skippedByWordBoundary(c)) {
                const bool isWord = isWordCharacter(c);
                isBoundary = isWord != previousIsWord;
                previousIsWord = isWord;
            }
            character = imageByte(c);
        }
        *image++ = static_cast<char>(isBoundary ? boundaryByte : noBoundaryByte);
        *image++ = static_cast<char>(character);
    }
    *offsets++ = utf8.size();
    *image++ = static_cast<char>(previousIsWord ? boundaryByte : noBoundaryByte);
    characters_ = static_cast<size_t>(offsets - ownOffsets_.get()) - 1;
    image_ = std::string_view(ownImage_.get(), static_cast<size_t>(image - ownImage_.get()));
    offsets_ = ownOffsets_.get();
}

// A line's image is the whole's from the boundary byte before its first character to the one
// before the line feed that ends it: a line feed is no word character and no skipped one, so the
// boundaries at both ends come out as they would for the line alone.
LinearText::LinearText(const LinearText& whole, size_t start, size_t end)
    : text_(whole.text_.substr(start, end - start)), base_(start) {
    const size_t firstCharacter = whole.characterAt(start);
    characters_ = whole.characterAt(end, firstCharacter) - firstCharacter;
    image_ = whole.image_.substr(2 * firstCharacter, 2 * characters_ + 1);
    if (whole.offsets_) offsets_ = whole.offsets_ + firstCharacter;
}

size_t LinearText::offsetOf(size_t character) const { return offsets_ ? offsets_[character] : base_ + character; }

size_t LinearText::characterAt(size_t offset, size_t from) const {
    // Every character takes a byte at least: the one at byte `offset` is at most `offset`
    // characters in, and fewer by no more than the bytes the text holds beyond one a character.
    // Searched in that stretch alone, a line of a mostly ASCII text costs a step or two instead of
    // a search through the whole text's offsets.
    if (!offsets_) return std::max(from, std::min(offset, characters_));
    const size_t extraBytes = text_.size() - characters_;
    const size_t lowest = std::max(from, offset > extraBytes ? offset - extraBytes : 0);
    const size_t highest = std::min(offset, characters_);
    return static_cast<size_t>(std::lower_bound(offsets_ + lowest, offsets_ + highest + 1, offset + base_) - offsets_);
}

struct LinearRegex::Compiled {
    std::string pattern;
    LinearRegexOptions options;
    std::unique_ptr<RE2> program;
    int groups = 0;
    std::vector<EdgeCheck> atStart;
    // Every check at the start is direct: starts that fail them are passed over before searching.
    bool skipsFailingStarts = false;
    std::vector<EdgeCheck> atEnd;
    // The program's text for an image of separated lines, for the search of a set's lines.
    std::string separatedLinesProgram;
};

LinearRegex::LinearRegex(std::string_view pattern, LinearRegexOptions options) : compiled_(std::make_unique<Compiled>()) {
    compiled_->pattern = std::string(pattern);
    compiled_->options = options;
    Node root = Parser(pattern, options).parse();
    std::vector<Node> items;
    if (root.kind == Node::Kind::sequence) {
        items = std::move(root.children);
    } else {
        items.push_back(std::move(root));
    }
    // Lookbehinds among the leading assertions are checked at each match's start.
    for (size_t i = 0; i < items.size() && nullable(items[i]) && !holdsTextEnd(items[i]);) {
        if (isLeadingCheck(items[i])) {
            compiled_->atStart.push_back(makeCheck(items[i], pattern));
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (items[i].kind == Node::Kind::wordBoundary) {
            ++i;
        } else {
            break;
        }
    }
    // A closing positive lookahead is matched and then left out of the match; negative ones before
    // it are checked at the match's end.
    std::optional<Node> following;
    if (!items.empty() && items.back().kind == Node::Kind::lookAhead && !items.back().negative) {
        following = std::move(items.back().children[0]);
        items.pop_back();
    }
    while (!items.empty() && items.back().kind == Node::Kind::lookAhead && items.back().negative) {
        compiled_->atEnd.insert(compiled_->atEnd.begin(), makeCheck(items.back(), pattern));
        items.pop_back();
    }
    if (following && !compiled_->atEnd.empty()) {
        throw RegexError("Pattern \"" + std::string(pattern) + "\": negative lookahead before a positive one");
    }
    Node body = makeNode(Node::Kind::sequence);
    body.children = std::move(items);
    const auto write = [&](Writer& writer) {
        if (!following) return writer.write(body, false, imageEnd());
        // The lookahead is a group of its own: where it starts, the match ends.
        return writer.write(body, false, Continuation{[&](bool owed) {
                                                          return "(" + writer.write(*following, owed, imageEnd()) + ")";
                                                      },
                                                      false});
    };
    Writer writer(pattern);
    compiled_->program = compileImagePattern(write(writer), pattern);
    Writer linesWriter(pattern, true);
    compiled_->separatedLinesProgram = write(linesWriter);
    compiled_->skipsFailingStarts =
        !compiled_->atStart.empty() && std::all_of(compiled_->atStart.begin(), compiled_->atStart.end(),
                                                   [](const EdgeCheck& check) { return isDirect(check); });
    compiled_->groups = compiled_->program->NumberOfCapturingGroups();
}

LinearRegex::~LinearRegex() = default;
LinearRegex::LinearRegex(LinearRegex&&) noexcept = default;
LinearRegex& LinearRegex::operator=(LinearRegex&&) noexcept = default;

std::string_view LinearRegex::pattern() const { return compiled_->pattern; }

LinearRegexOptions LinearRegex::options() const { return compiled_->options; }

std::vector<RegexMatch::Range> LinearRegex::matches(const LinearText& text) const { return search(text, false); }

bool LinearRegex::isMatch(const LinearText& text) const { return !search(text, true).empty(); }

std::vector<RegexMatch::Range> LinearRegex::search(const LinearText& text, bool firstOnly) const {
    const Compiled& compiled = *compiled_;
    const re2::StringPiece image(text.image_.data(), text.image_.size());
    std::vector<re2::StringPiece> groups(static_cast<size_t>(compiled.groups) + 1);
    const size_t characters = text.characters_;
    std::vector<RegexMatch::Range> found;
    const auto passesAt = [&](const std::vector<EdgeCheck>& checks, size_t character) {
        return std::all_of(checks.begin(), checks.end(),
                           [&](const EdgeCheck& check) { return passes(check, text.image_, character); });
    };
    size_t position = 0;
    while (position <= characters) {
        // A search from each start that fails them would find the match at the next start, once
        // for every character of a long run.
        if (compiled.skipsFailingStarts) {
            while (position <= characters && !passesAt(compiled.atStart, position)) ++position;
            if (position > characters) break;
        }
        if (!compiled.program->Match(image, 2 * position, image.size(), RE2::UNANCHORED, groups.data(),
                                     static_cast<int>(groups.size()))) {
            break;
        }
        // The match runs from the boundary byte before its first character to the one after its
        // last; a group (a closing lookahead, a line end before "$") starts at the latter.
        const size_t start = static_cast<size_t>(groups[0].data() - image.data()) / 2;
        size_t end = (static_cast<size_t>(groups[0].data() - image.data()) + groups[0].size() - 1) / 2;
        for (size_t g = 1; g < groups.size(); ++g) {
            if (groups[g].data() != nullptr) {
                end = static_cast<size_t>(groups[g].data() - image.data()) / 2;
                break;
            }
        }
        if (!passesAt(compiled.atStart, start) || !passesAt(compiled.atEnd, end)) {
            position = start + 1;
            continue;
        }
        found.push_back(RegexMatch::Range{text.offsetOf(start) - text.base_, text.offsetOf(end) - text.offsetOf(start)});
        if (firstOnly) break;
        position = end > start ? end : start + 1;
    }
    return found;
}

struct LinearRegexSet::Compiled {
    RE2::Set set{imageOptions(), RE2::UNANCHORED};
    // The programs for separated lines: any match in a line's image is one in an image of lines
    // separated, so a stretch of lines in which none matches holds no line any pattern may match.
    RE2::Set lines{linesOptions(), RE2::UNANCHORED};
};

LinearRegexSet::LinearRegexSet(const std::vector<const LinearRegex*>& patterns) : compiled_(std::make_unique<Compiled>()) {
    for (const LinearRegex* pattern : patterns) {
        std::string error;
        // Without the lookarounds checked in code, each program finds a superset of the pattern's matches.
        if (compiled_->set.Add(pattern->compiled_->program->pattern(), &error) < 0 ||
            compiled_->lines.Add(pattern->compiled_->separatedLinesProgram, &error) < 0) {
            throw RegexError("Pattern \"" + std::string(pattern->pattern()) + "\" does not join a set: " + error);
        }
    }
    if (!compiled_->set.Compile() || !compiled_->lines.Compile()) {
        throw RegexError("A set of " + std::to_string(patterns.size()) + " patterns does not compile");
    }
}

LinearRegexSet::~LinearRegexSet() = default;
LinearRegexSet::LinearRegexSet(LinearRegexSet&&) noexcept = default;
LinearRegexSet& LinearRegexSet::operator=(LinearRegexSet&&) noexcept = default;

std::optional<std::vector<int>> LinearRegexSet::mayMatch(const LinearText& text) const {
    const re2::StringPiece image(text.image_.data(), text.image_.size());
    RE2::Set::ErrorInfo error{RE2::Set::kNoError};
    // Asked only whether any pattern matches, the pass ends at the first match and keeps no list
    // of them: most texts screened hold no match, and are answered without the list's cost.
    if (!compiled_->set.Match(image, nullptr, &error)) {
        if (error.kind != RE2::Set::kNoError) return std::nullopt;
        return std::vector<int>{};
    }
    std::vector<int> found;
    if (!compiled_->set.Match(image, &found, &error)) {
        if (error.kind != RE2::Set::kNoError) return std::nullopt;
        return std::vector<int>{};
    }
    std::sort(found.begin(), found.end());
    return found;
}

LinearLineSearch::LinearLineSearch(const LinearRegexSet& set, const LinearText& text) : set_(set), text_(text) {}

std::optional<size_t> LinearLineSearch::nextLineThatMayMatch(size_t from) {
    // Stretches grow while they hold nothing and start small again where one may hold something:
    // one question stands for many lines where lines hold nothing, and costs little where they do.
    constexpr size_t shortestStretch = 256;
    constexpr size_t longestStretch = 16384;
    const std::string_view whole = text_.text_;
    while (from <= whole.size()) {
        const size_t reach = from + stretch_;
        const size_t end = reach >= whole.size() ? whole.size() : std::min(whole.find('\n', reach), whole.size());
        const size_t first = text_.characterAt(from);
        const size_t last = text_.characterAt(end, first);
        const re2::StringPiece image(text_.image_.data() + 2 * first, 2 * (last - first) + 1);
        RE2::Set::ErrorInfo error{RE2::Set::kNoError};
        if (set_.compiled_->lines.Match(image, nullptr, &error) || error.kind != RE2::Set::kNoError) {
            stretch_ = shortestStretch;
            return from;
        }
        if (end == whole.size()) return std::nullopt;
        from = end + 1;
        stretch_ = std::min(2 * stretch_, longestStretch);
    }
    return std::nullopt;
}

}  // namespace tarvik
