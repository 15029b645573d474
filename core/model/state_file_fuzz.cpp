// Arbitrary bytes through the state file reader: it may refuse a file, never crash or hang, and
// a state it reads must survive the upgrades and write back to the same state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "model/local_state_store.hpp"
#include "model/state_file_writer.hpp"
#include "model/state_upgrades.hpp"

namespace {

using namespace tarvik;

std::optional<int64_t> versionOf(std::string_view bytes) {
    try {
        return LocalStateStore::storedVersion(bytes);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// The version as the whole-document reader sees it; must agree with the streaming peek.
std::optional<int64_t> versionOfDocument(std::string_view bytes) {
    try {
        const Json document = parseJson(bytes);
        if (!document.is_object()) return std::nullopt;
        return JsonReader(document).decodeOr<int64_t>("version", 1);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<int64_t> version = versionOf(bytes);
    if (version != versionOfDocument(bytes)) std::abort();

    DecodedState decoded;
    try {
        decoded = LocalStateStore::decode(bytes);
    } catch (const DecodingError&) {
        return 0;
    }
    // A document the full reader takes has a version the peek reads.
    if (!version) std::abort();

    TarvikState state = StateUpgrades::applying(std::move(decoded.state), *version);
    state.version = TarvikState::currentVersion;
    const std::string written = LocalStateStore::encode(state);
    DecodedState reread;
    try {
        reread = LocalStateStore::decode(written);
    } catch (const DecodingError&) {
        std::abort();
    }
    // Remembered facts and the conversation are read from older files but never written.
    state.memories.clear();
    state.conversation.clear();
    if (!reread.droppedPaths.empty() || !(reread.state == state)) std::abort();
    if (LocalStateStore::storedVersion(written) != TarvikState::currentVersion) std::abort();

    // The state file's writer writes exactly the JSON library's bytes, also with kept rows.
    const std::string reference = dumpJson(JsonEncoder(DateEncoding::iso8601).encode(state), JsonStyle::pretty);
    if (written != reference) std::abort();
    StateFileWriter writer;
    const StateFileWriter::Answer first = writer.encodeAfter(state, {}, 0);
    if (first.bytes != reference || writer.encodeAfter(state, first.bytes, first.number).bytes != reference) std::abort();
    return 0;
}
