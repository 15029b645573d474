#include "model/state_file_writer.hpp"

#include <array>
#include <charconv>
#include <utility>

#include "foundation/text.hpp"

namespace tarvik {
namespace {

// Per byte: 0 copied as it is, 1 escaped, 2 the start of a multi-byte sequence (checked whole).
constexpr std::array<uint8_t, 256> byteClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 0x20; ++c) classes[c] = 1;
    classes['"'] = 1;
    classes['\\'] = 1;
    for (int c = 0x80; c < 0x100; ++c) classes[c] = 2;
    return classes;
}();

void appendEscapedByte(std::string& out, unsigned char c) {
    switch (c) {
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escaped, sizeof escaped);
        }
    }
}

void appendString(std::string& out, std::string_view text) {
    const size_t begin = out.size();
    size_t start = 0;
    bool checkedUtf8 = false;
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t kind = byteClasses[static_cast<unsigned char>(text[i])];
        if (kind == 0) continue;
        if (kind == 2) {
            if (!checkedUtf8 && !text::isValidUtf8(text)) {
                // Rare: the library's own replacement rules decide how many U+FFFD a sequence gives.
                out.resize(begin);
                out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
                return;
            }
            checkedUtf8 = true;
            continue;
        }
        out.append(text.data() + start, i - start);
        appendEscapedByte(out, static_cast<unsigned char>(text[i]));
        start = i + 1;
    }
    out.append(text.data() + start, text.size() - start);
    out += '"';
}

template <class N>
void appendNumber(std::string& out, N number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

void appendIndent(std::string& out, size_t indent) { out.append(indent, ' '); }

}  // namespace

void appendPrettyJson(std::string& out, const Json& value, size_t indent) {
    switch (value.type()) {
        case Json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            const auto& object = value.get_ref<const Json::object_t&>();
            size_t left = object.size();
            for (const auto& [key, member] : object) {
                appendIndent(out, indent + 2);
                appendString(out, key);
                out += ": ";
                appendPrettyJson(out, member, indent + 2);
                out += --left > 0 ? ",\n" : "\n";
            }
            appendIndent(out, indent);
            out += '}';
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += "[\n";
            const auto& array = value.get_ref<const Json::array_t&>();
            for (size_t i = 0; i < array.size(); ++i) {
                appendIndent(out, indent + 2);
                appendPrettyJson(out, array[i], indent + 2);
                out += i + 1 < array.size() ? ",\n" : "\n";
            }
            appendIndent(out, indent);
            out += ']';
            return;
        }
        case Json::value_t::string:
            appendString(out, value.get_ref<const std::string&>());
            return;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::null:
        case Json::value_t::discarded:
            out += "null";
            return;
        case Json::value_t::number_integer:
            appendNumber(out, value.get<int64_t>());
            return;
        case Json::value_t::number_unsigned:
            appendNumber(out, value.get<uint64_t>());
            return;
        case Json::value_t::number_float:
        case Json::value_t::binary:
            // The library's shortest round-trip form of a double; no nesting to indent.
            out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
            return;
    }
}

StateFileWriter::Answer StateFileWriter::encodeAfter(const TarvikState& state, std::string_view previous,
                                                     uint64_t previousNumber) {
    const JsonEncoder encoder(DateEncoding::iso8601);
    const Json document = state.encodeOmittingRows(encoder);

    std::lock_guard lock(mutex_);
    // Kept rows point into the latest answer; other bytes hold other text where they point.
    if (previousNumber == 0 || previousNumber != lastNumber_ || previous.size() != lastSize_) rows_.clear();
    std::unordered_map<Uuid, CachedRow> kept;
    kept.reserve(state.pendingThreads.size());
    std::string out;
    out.reserve(lastSize_ + 4096);
    out += "{\n";
    const auto& object = document.get_ref<const Json::object_t&>();
    size_t left = object.size();
    for (const auto& [key, member] : object) {
        out += "  ";
        appendString(out, key);
        out += ": ";
        if (key == "pendingThreads") {
            appendRows(out, state.pendingThreads, encoder, previous, kept);
        } else {
            appendPrettyJson(out, member, 2);
        }
        out += --left > 0 ? ",\n" : "\n";
    }
    out += '}';
    rows_ = std::move(kept);
    lastSize_ = out.size();
    return {std::move(out), ++lastNumber_};
}

void StateFileWriter::appendRows(std::string& out, const RowList& rows, const JsonEncoder& encoder,
                                 std::string_view previous, std::unordered_map<Uuid, CachedRow>& kept) {
    if (rows.empty()) {
        out += "[]";
        return;
    }
    const text::ExactTextComparison exact;
    out += "[\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        const PendingThread& row = rows[i];
        out.append(4, ' ');
        auto cached = rows_.find(row.id);
        const size_t offset = out.size();
        if (cached != rows_.end() && (cached->second.row.get() == &row || *cached->second.row == row)) {
            out += previous.substr(cached->second.offset, cached->second.length);
            // A second row with the same id is encoded afresh; only the first is kept.
            kept.try_emplace(row.id, CachedRow{std::move(cached->second.row), offset, cached->second.length});
            rows_.erase(cached);
        } else {
            appendPrettyJson(out, encoder.encode(row), 4);
            if (!kept.contains(row.id)) kept.emplace(row.id, CachedRow{rows.sharedAt(i), offset, out.size() - offset});
        }
        out += i + 1 < rows.size() ? ",\n" : "\n";
    }
    out += "  ]";
}

}  // namespace tarvik
