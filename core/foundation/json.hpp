#pragma once

// JSON reading and writing for the project's records, over nlohmann-json.
//
// A record reads itself with `static T decode(const JsonReader&)` and writes itself with
// `Json encode(const JsonEncoder&) const`. Enumerations stored by name declare their names
// with TARVIK_ENUM_NAMES. Plain values, dates, identifiers, optionals, lists
// and text-keyed maps are handled here, so a record's reader stays a list of its keys.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/date.hpp"
#include "foundation/error.hpp"
#include "foundation/uuid.hpp"

namespace tarvik {

using Json = nlohmann::json;

// One step of a coding path: an object key or an array position.
using CodingKey = std::variant<std::string, size_t>;
using CodingPath = std::vector<CodingKey>;

// "pendingThreads.3.closedBy": keys as text, positions in decimal, joined with ".".
std::string codingPathText(const CodingPath& path);

// A value that could not be read. what() is "<path>: <problem>" for developers, or the problem
// alone at the top level.
class DecodingError : public Error {
public:
    DecodingError(CodingPath path, const std::string& problem);
    const CodingPath& path() const { return path_; }

private:
    CodingPath path_;
};

// The paths of the values a lenient read left out of one document, in the order they were
// left out. Shared by every reader of that document; safe to use from several threads.
class DecodingLossReport {
public:
    static constexpr std::string_view userInfoKey = "tarvik.decodingLossReport";

    std::vector<std::string> droppedPaths() const;
    void append(std::string pathText);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
};

// How a document writes its dates: the state file uses ISO 8601 text, the database's JSON
// columns seconds since 2001, a few wire formats seconds since 1970.
enum class DateEncoding { iso8601, secondsSince2001, secondsSince1970 };

// What every reader of one document shares (the user-info table of the document).
struct DecodingContext {
    std::shared_ptr<DecodingLossReport> lossReport = nullptr;
    DateEncoding dates = DateEncoding::iso8601;
    // Accept ISO 8601 dates with fractional seconds as well.
    bool fractionalSeconds = false;

    // Appends the path to the loss report when there is one; never fails.
    void record(const CodingPath& path) const;
};

// Names of an enumeration stored as text, declared with TARVIK_ENUM_NAMES beside the
// enumeration (found by argument-dependent lookup, so any namespace works).
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { tarvikEnumNames(E{}); };

template <NamedEnum E>
std::string_view rawValue(E value) {
    for (const auto& [entry, name] : tarvikEnumNames(E{})) {
        if (entry == value) return name;
    }
    return {};
}

template <NamedEnum E>
std::optional<E> enumFromRaw(std::string_view text) {
    for (const auto& [entry, name] : tarvikEnumNames(E{})) {
        if (name == text) return entry;
    }
    return std::nullopt;
}

template <NamedEnum E>
constexpr size_t enumCount() {
    return tarvikEnumNames(E{}).size();
}

template <NamedEnum E>
std::vector<E> allCases() {
    std::vector<E> cases;
    for (const auto& [entry, name] : tarvikEnumNames(E{})) cases.push_back(entry);
    return cases;
}

// Beside the enumeration, in its namespace:
//   TARVIK_ENUM_NAMES(RowState, {RowState::open, "open"}, {RowState::closed, "closed"});
// The list order is the declaration order (allCases keeps it).
#define TARVIK_ENUM_NAMES(E, ...)                                                   \
    [[maybe_unused]] constexpr auto tarvikEnumNames(E) {                            \
        return std::to_array<std::pair<E, std::string_view>>({__VA_ARGS__});        \
    }                                                                               \
    static_assert(true)

class JsonReader;
class JsonEncoder;

template <class T>
concept DecodableRecord = requires(const JsonReader& reader) {
    { T::decode(reader) } -> std::same_as<T>;
};

template <class T>
concept EncodableRecord = requires(const T& value, const JsonEncoder& encoder) {
    { value.encode(encoder) } -> std::same_as<Json>;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsTextMap : std::false_type {};
template <class T>
struct IsTextMap<std::map<std::string, T>> : std::true_type {};

// A read position in a document: one value with its coding path and the document's context.
// The value must outlive the reader.
class JsonReader {
public:
    explicit JsonReader(const Json& value, DecodingContext context = {}, CodingPath path = {});

    const Json& json() const { return *value_; }
    const CodingPath& path() const { return path_; }
    const DecodingContext& context() const { return *context_; }

    // Throws DecodingError at this reader's path.
    [[noreturn]] void fail(const std::string& problem) const;
    // Throws unless this value is a JSON object (or an array, for expectArray).
    void expectObject() const;
    void expectArray() const;

    // Keyed access; each throws when this value is not an object.
    bool contains(std::string_view key) const;
    // Present and not null.
    bool has(std::string_view key) const;
    // The reader of a present entry (which may be null); throws when the key is absent.
    JsonReader at(std::string_view key) const;
    // The readers of this array's elements, each with its position in the path.
    std::vector<JsonReader> elements() const;

    // This value as T; throws DecodingError when it cannot be read.
    template <class T>
    T read() const;

    // A required entry: throws when absent, null (unless T is optional) or unreadable.
    template <class T>
    T decode(std::string_view key) const {
        return at(key).template read<T>();
    }

    // An optional entry read strictly: absent or null is nothing, an unreadable value throws.
    template <class T>
    std::optional<T> decodeIfPresent(std::string_view key) const {
        if (!has(key)) return std::nullopt;
        return at(key).template read<T>();
    }

    template <class T>
    T decodeOr(std::string_view key, T fallback) const {
        auto value = decodeIfPresent<T>(key);
        return value ? std::move(*value) : std::move(fallback);
    }

    // An optional entry read leniently: absent or null is nothing and records nothing; an
    // unreadable value is nothing and its path is recorded in the loss report.
    template <class T>
    std::optional<T> decodeIfReadable(std::string_view key) const {
        if (!has(key)) return std::nullopt;
        const JsonReader entry = at(key);
        try {
            return entry.template read<T>();
        } catch (const DecodingError&) {
            context_->record(entry.path());
            return std::nullopt;
        }
    }

    // A list read leniently: unreadable elements are left out and their paths recorded.
    // Throws when the key is absent, null or not an array.
    template <class T>
    std::vector<T> decodeLossyArray(std::string_view key) const {
        const JsonReader list = at(key);
        list.expectArray();
        std::vector<T> result;
        for (const JsonReader& element : list.elements()) {
            try {
                result.push_back(element.template read<T>());
            } catch (const DecodingError&) {
                context_->record(element.path());
            }
        }
        return result;
    }

private:
    JsonReader(const Json* value, std::shared_ptr<const DecodingContext> context, CodingPath path);
    JsonReader child(const Json& value, CodingKey key) const;

    bool readBool() const;
    int64_t readInteger(int64_t min, int64_t max) const;
    uint64_t readUnsigned() const;
    double readDouble() const;
    std::string readString() const;
    Date readDate() const;
    Uuid readUuid() const;

    const Json* value_;
    std::shared_ptr<const DecodingContext> context_;
    CodingPath path_;
};

// Writes records to JSON with one document's conventions.
class JsonEncoder {
public:
    explicit JsonEncoder(DateEncoding dates = DateEncoding::iso8601) : dates_(dates) {}

    DateEncoding dates() const { return dates_; }

    template <class T>
    Json encode(const T& value) const;

    // Sets `object[key]` to the encoded value.
    template <class T>
    void put(Json& object, std::string_view key, const T& value) const {
        object[std::string(key)] = encode(value);
    }

    // Sets `object[key]` only when the value is present.
    template <class T>
    void putIfPresent(Json& object, std::string_view key, const std::optional<T>& value) const {
        if (value) object[std::string(key)] = encode(*value);
    }

private:
    Json encodeDate(Date date) const;

    DateEncoding dates_;
};

template <class T>
T JsonReader::read() const {
    if constexpr (IsOptional<T>::value) {
        if (value_->is_null()) return std::nullopt;
        return read<typename T::value_type>();
    } else if constexpr (std::is_same_v<T, Json>) {
        return *value_;
    } else if constexpr (std::is_same_v<T, bool>) {
        return readBool();
    } else if constexpr (std::is_same_v<T, std::string>) {
        return readString();
    } else if constexpr (std::is_same_v<T, Date>) {
        return readDate();
    } else if constexpr (std::is_same_v<T, Uuid>) {
        return readUuid();
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(readDouble());
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        return readUnsigned();
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(readInteger(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    } else if constexpr (NamedEnum<T>) {
        const std::string text = readString();
        const auto value = enumFromRaw<T>(text);
        if (!value) fail("unknown value \"" + text + "\"");
        return *value;
    } else if constexpr (IsVector<T>::value) {
        expectArray();
        T result;
        for (const JsonReader& element : elements()) {
            result.push_back(element.template read<typename T::value_type>());
        }
        return result;
    } else if constexpr (IsTextMap<T>::value) {
        expectObject();
        T result;
        for (const auto& [key, entry] : value_->items()) {
            result.emplace(key, child(entry, key).template read<typename T::mapped_type>());
        }
        return result;
    } else {
        static_assert(DecodableRecord<T>, "give the record a static T decode(const JsonReader&)");
        return T::decode(*this);
    }
}

template <class T>
Json JsonEncoder::encode(const T& value) const {
    if constexpr (IsOptional<T>::value) {
        return value ? encode(*value) : Json(nullptr);
    } else if constexpr (std::is_same_v<T, Json>) {
        return value;
    } else if constexpr (std::is_same_v<T, Date>) {
        return encodeDate(value);
    } else if constexpr (std::is_same_v<T, Uuid>) {
        return value.text();
    } else if constexpr (NamedEnum<T>) {
        return std::string(rawValue(value));
    } else if constexpr (IsVector<T>::value) {
        Json array = Json::array();
        for (const auto& element : value) array.push_back(encode(element));
        return array;
    } else if constexpr (IsTextMap<T>::value) {
        Json object = Json::object();
        for (const auto& [key, entry] : value) object[key] = encode(entry);
        return object;
    } else if constexpr (EncodableRecord<T>) {
        return value.encode(*this);
    } else {
        return Json(value);
    }
}

enum class JsonStyle { compact, pretty };

// Object keys come out in ascending byte order (nlohmann's objects are sorted maps), "/" is
// not escaped, and invalid UTF-8 in text is replaced by U+FFFD instead of failing.
std::string dumpJson(const Json& value, JsonStyle style = JsonStyle::compact);

// Compact JSON text written value by value, byte for byte what dumpJson gives for the same
// value, without building the value first: for a large answer the tree and its walk cost more
// than the text. Keys of an object must come in ascending byte order, as dumpJson sorts them.
class JsonTextWriter {
public:
    void beginObject();
    void endObject() { text_ += '}'; }
    void beginArray();
    void endArray() { text_ += ']'; }
    void key(std::string_view name);
    void string(std::string_view value);
    void boolean(bool value);
    // Any other value, through dumpJson.
    void value(const Json& value);
    // Room for `bytes` in all, so a large text is not copied as it grows.
    void reserve(size_t bytes) { text_.reserve(bytes); }
    // The text written so far; the writer is empty afterwards.
    std::string take() { return std::move(text_); }

private:
    // The comma before a value that follows another in its object or array.
    bool needsComma() const;
    void separate();
    // Writes `text`, known to need no escape, in quotes, then `after` when not 0.
    void quoted(std::string_view text, char after);

    std::string text_;
};

// Parses a whole document; throws DecodingError (empty path) on malformed text.
Json parseJson(std::string_view text);

}  // namespace tarvik
