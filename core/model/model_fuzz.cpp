// Arbitrary bytes through every record reader of the shared model: a damaged state file may be
// refused record by record, never crash, and whatever was read must write back readably.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "model/account.hpp"
#include "model/applied_change.hpp"
#include "model/background_task_watch.hpp"
#include "model/chat_message.hpp"
#include "model/held_work_candidate.hpp"
#include "model/memory_record.hpp"
#include "model/pending_thread.hpp"
#include "model/priority_line.hpp"
#include "model/row_feedback.hpp"
#include "model/todo_entry.hpp"
#include "model/track.hpp"

namespace {

using namespace tarvik;

template <class T>
std::optional<T> readBack(const JsonReader& reader) {
    try {
        return reader.read<T>();
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// Reads one record; when it reads, writes it and insists the written form reads again.
template <class T>
std::optional<T> exercise(const Json& json, const std::shared_ptr<DecodingLossReport>& report) {
    const auto value = readBack<T>(JsonReader(json, {.lossReport = report}));
    if (!value) return value;
    const Json written = parseJson(dumpJson(JsonEncoder().encode(*value)));
    if (!readBack<T>(JsonReader(written))) std::abort();
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Json json;
    try {
        json = parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const DecodingError&) {
        return 0;
    }
    auto report = std::make_shared<DecodingLossReport>();
    const Date now{1'700'000'000};
    if (auto row = exercise<PendingThread>(json, report)) {
        row->summaryText(now);
        row->recordSighting(now, true);
        (void)row->isTypedTask();
        for (const WorkAnchor& anchor : row->anchors) {
            WorkAnchors::identifierKind(anchor.value);
            WorkAnchors::appearsInText(anchor.value, row->context);
        }
        if (row->interpretation) row->interpretation->isValid({"a", "b"});
        if (row->workPresentation && row->workPresentation->blocker) row->workPresentation->blocker->untilDate();
        SuppressedRowSignature::of(*row);
    }
    exercise<Track>(json, report);
    exercise<HeldWorkCandidate>(json, report);
    exercise<MemoryRecord>(json, report);
    exercise<ChatMessage>(json, report);
    exercise<RowFeedback>(json, report);
    exercise<SuppressedRowSignature>(json, report);
    exercise<TodoEntry>(json, report);
    exercise<ClosedTodoEntry>(json, report);
    exercise<PriorityLine>(json, report);
    exercise<AppliedChangeReference>(json, report);
    exercise<WatchVerdictFact>(json, report);
    exercise<BackgroundWatchProposal>(json, report);
    exercise<AccountLink>(json, report);
    exercise<ProposedAccount>(json, report);
    return 0;
}
