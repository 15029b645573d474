#include "foundation/json.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/byte_words.hpp"

namespace tarvik {

std::string codingPathText(const CodingPath& path) {
    std::string text;
    for (const CodingKey& key : path) {
        if (!text.empty()) text += '.';
        if (const auto* name = std::get_if<std::string>(&key)) {
            text += *name;
        } else {
            text += std::to_string(std::get<size_t>(key));
        }
    }
    return text;
}

DecodingError::DecodingError(CodingPath path, const std::string& problem)
    : Error(path.empty() ? problem : codingPathText(path) + ": " + problem), path_(std::move(path)) {}

std::vector<std::string> DecodingLossReport::droppedPaths() const {
    std::lock_guard lock(mutex_);
    return paths_;
}

void DecodingLossReport::append(std::string pathText) {
    std::lock_guard lock(mutex_);
    paths_.push_back(std::move(pathText));
}

void DecodingContext::record(const CodingPath& path) const {
    if (lossReport) lossReport->append(codingPathText(path));
}

JsonReader::JsonReader(const Json& value, DecodingContext context, CodingPath path)
    : JsonReader(&value, std::make_shared<const DecodingContext>(std::move(context)), std::move(path)) {}

JsonReader::JsonReader(const Json* value, std::shared_ptr<const DecodingContext> context, CodingPath path)
    : value_(value), context_(std::move(context)), path_(std::move(path)) {}

JsonReader JsonReader::child(const Json& value, CodingKey key) const {
    CodingPath path = path_;
    path.push_back(std::move(key));
    return JsonReader(&value, context_, std::move(path));
}

void JsonReader::fail(const std::string& problem) const { throw DecodingError(path_, problem); }

void JsonReader::expectObject() const {
    if (!value_->is_object()) fail("expected an object");
}

void JsonReader::expectArray() const {
    if (!value_->is_array()) fail("expected an array");
}

bool JsonReader::contains(std::string_view key) const {
    expectObject();
    return value_->find(key) != value_->end();
}

bool JsonReader::has(std::string_view key) const {
    expectObject();
    const auto found = value_->find(key);
    return found != value_->end() && !found->is_null();
}

JsonReader JsonReader::at(std::string_view key) const {
    expectObject();
    const auto found = value_->find(key);
    if (found == value_->end()) fail("missing key \"" + std::string(key) + "\"");
    return child(*found, std::string(key));
}

std::vector<JsonReader> JsonReader::elements() const {
    expectArray();
    std::vector<JsonReader> result;
    result.reserve(value_->size());
    for (size_t i = 0; i < value_->size(); ++i) result.push_back(child((*value_)[i], i));
    return result;
}

bool JsonReader::readBool() const {
    if (!value_->is_boolean()) fail("expected a Boolean");
    return value_->get<bool>();
}

int64_t JsonReader::readInteger(int64_t min, int64_t max) const {
    int64_t result = 0;
    if (value_->is_number_unsigned()) {
        const auto value = value_->get<uint64_t>();
        if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) fail("number out of range");
        result = static_cast<int64_t>(value);
    } else if (value_->is_number_integer()) {
        result = value_->get<int64_t>();
    } else if (value_->is_number_float()) {
        // A whole number written with a fraction ("3.0") still reads as a whole number.
        const double value = value_->get<double>();
        if (value != std::trunc(value) || value < -9.2e18 || value > 9.2e18) fail("expected a whole number");
        result = static_cast<int64_t>(value);
    } else {
        fail("expected a whole number");
    }
    if (result < min || result > max) fail("number out of range");
    return result;
}

uint64_t JsonReader::readUnsigned() const {
    if (value_->is_number_unsigned()) return value_->get<uint64_t>();
    return static_cast<uint64_t>(readInteger(0, std::numeric_limits<int64_t>::max()));
}

double JsonReader::readDouble() const {
    if (!value_->is_number()) fail("expected a number");
    return value_->get<double>();
}

std::string JsonReader::readString() const {
    if (!value_->is_string()) fail("expected a string");
    return value_->get<std::string>();
}

Date JsonReader::readDate() const {
    switch (context_->dates) {
        case DateEncoding::iso8601: {
            const std::string text = readString();
            const auto date = parseIso8601(text, context_->fractionalSeconds);
            if (!date) fail("expected an ISO 8601 date, found \"" + text + "\"");
            return *date;
        }
        case DateEncoding::secondsSince2001:
            return Date::fromSecondsSince2001(readDouble());
        case DateEncoding::secondsSince1970:
            return Date{readDouble()};
    }
    fail("unknown date encoding");
}

Uuid JsonReader::readUuid() const {
    const std::string text = readString();
    const auto uuid = Uuid::parse(text);
    if (!uuid) fail("expected a UUID, found \"" + text + "\"");
    return *uuid;
}

Json JsonEncoder::encodeDate(Date date) const {
    switch (dates_) {
        case DateEncoding::iso8601:
            return formatIso8601(date);
        case DateEncoding::secondsSince2001:
            return date.secondsSince2001();
        case DateEncoding::secondsSince1970:
            return date.secondsSince1970;
    }
    return formatIso8601(date);
}

std::string dumpJson(const Json& value, JsonStyle style) {
    const int indent = style == JsonStyle::pretty ? 2 : -1;
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

bool JsonTextWriter::needsComma() const {
    return !text_.empty() && text_.back() != '{' && text_.back() != '[' && text_.back() != ':';
}

void JsonTextWriter::separate() {
    if (needsComma()) text_ += ',';
}

namespace {

// Plain ASCII needs no escape and no repair. Checked eight bytes a word: a listing's texts are
// tens of thousands of bytes, and a test per byte was the larger part of writing them.
bool isPlain(std::string_view text) {
    using byteWords::anyBelow, byteWords::anyEqual;
    size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        const uint64_t word = byteWords::at(text, at);
        if ((word & byteWords::highs) | anyBelow(word, 0x20) | anyEqual(word, '"') | anyEqual(word, '\\')) return false;
    }
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
    });
}

}  // namespace

void JsonTextWriter::quoted(std::string_view text, char after) {
    // Appended a piece at a time, never resized: a resize writes every new byte twice.
    if (needsComma()) text_ += ',';
    text_ += '"';
    text_.append(text);
    text_ += '"';
    if (after) text_ += after;
}

void JsonTextWriter::beginObject() {
    separate();
    text_ += '{';
}

void JsonTextWriter::beginArray() {
    separate();
    text_ += '[';
}

void JsonTextWriter::key(std::string_view name) {
    if (isPlain(name)) return quoted(name, ':');
    value(Json(name));
    text_ += ':';
}

void JsonTextWriter::string(std::string_view value) {
    // Anything but plain text is written as dumpJson writes it.
    if (isPlain(value)) return quoted(value, 0);
    this->value(Json(value));
}

void JsonTextWriter::boolean(bool value) {
    separate();
    text_ += value ? "true" : "false";
}

void JsonTextWriter::value(const Json& value) {
    separate();
    text_ += dumpJson(value);
}

Json parseJson(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const Json::exception& error) {
        throw DecodingError({}, std::string("malformed JSON: ") + error.what());
    }
}

}  // namespace tarvik
