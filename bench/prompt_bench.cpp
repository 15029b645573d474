// Building the task-pass and chat prompts from a full state: 2,000 rows, 200 work-log accounts,
// 100 remembered facts. Reports each prompt's size in bytes.

#include <benchmark/benchmark.h>

#include <string>

#include "prompts/brain_prompt_builder.hpp"

namespace tarvik {
namespace {

Uuid numbered(uint32_t kind, uint32_t n) {
    Uuid id;
    id.bytes = {static_cast<uint8_t>(kind), 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0,
                static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                static_cast<uint8_t>(n)};
    return id;
}

const Date now{1'804'237'200};

// Rows seen over the last 60 days, three in four open, with presentations, anchors and
// interpretations; 50 tracks of ten rows; a To-do list of 20; a long conversation and feedback.
TarvikState fullState() {
    TarvikState state;
    for (uint32_t i = 0; i < 2000; ++i) {
        PendingThread row;
        row.id = numbered(1, i);
        row.kind = "work";
        row.title = "Quarterly planning follow-up with the platform team, item " + std::to_string(i);
        row.context = "The draft is shared with the team lead; the budget section is still open.";
        row.sourceApp = "Firefox";
        row.status = i % 4 == 3 ? ThreadStatus::resolved : ThreadStatus::pending;
        row.lastObservedAt = now.addingSeconds(-static_cast<double>(i) * 2600);
        row.detectedAt = row.lastObservedAt.addingSeconds(-86400);
        row.checkBackAt = row.lastObservedAt.addingSeconds(7200);
        WorkPresentation presentation;
        presentation.summary = row.context;
        presentation.background = "Part of the platform team's quarterly plan; owned by the team lead.";
        presentation.state = i % 3 == 0 ? WorkState::waiting : WorkState::active;
        row.workPresentation = presentation;
        row.anchors = {WorkAnchor{"PLAN-" + std::to_string(i), "the planning ticket", "acc"},
                       WorkAnchor{"planning/q3.md", "the draft", "acc"}};
        row.interpretation = WorkInterpretation{"Quarterly plan", "author", "budget section open",
                                                {"who signs off"}, {"acc-1", "acc-2"}};
        row.destination = WorkDestination{"https://docs.example.com/planning/q3-" + std::to_string(i), {}, "acc", {}, {}};
        if (i % 10 == 0) {
            row.personEntry = PersonTaskEntry({.addedAt = row.detectedAt,
                                               .evidenceFloor = row.detectedAt,
                                               .lastSeenAt = row.lastObservedAt,
                                               .description = "My own words."});
        }
        state.pendingThreads.push_back(row);
    }
    for (uint32_t t = 0; t < 50; ++t) {
        Track track;
        track.id = numbered(2, t);
        track.title = "Platform workstream " + std::to_string(t);
        track.situation = "The plan is in review with the team lead.";
        for (uint32_t m = 0; m < 10; ++m) track.memberThreadIDs.push_back(numbered(1, t * 40 + m));
        state.tracks.push_back(track);
    }
    for (uint32_t i = 0; i < 20; ++i) state.todoEntries.push_back(TodoEntry{numbered(1, i * 7), now});
    for (uint32_t i = 0; i < 100; ++i) {
        MemoryRecord memory;
        memory.id = numbered(3, i);
        memory.text = "The user prefers to review planning documents in the morning, fact " + std::to_string(i);
        memory.confidence = 0.7;
        memory.importance = 0.5;
        memory.createdAt = now.addingSeconds(-86400.0 * i);
        memory.updatedAt = memory.createdAt;
        memory.evidence = {MemoryEvidence({.basis = MemoryClaimBasis::userStatement,
                                           .source = RecallSourceKind::message,
                                           .sourceID = "m",
                                           .sourceTimestamp = memory.createdAt,
                                           .excerpt = "I review plans in the morning",
                                           .isSourceAvailable = true})};
        state.memories.push_back(memory);
    }
    for (uint32_t i = 0; i < 100; ++i) {
        ChatMessage message;
        message.id = numbered(4, i);
        message.role = i % 2 ? MessageRole::companion : MessageRole::user;
        message.text = "What is left on the quarterly plan? The budget section is still open.";
        state.conversation.push_back(message);
    }
    for (uint32_t i = 0; i < 200; ++i) {
        RowFeedback feedback;
        feedback.id = numbered(5, i);
        feedback.threadID = numbered(1, i);
        feedback.createdAt = now.addingSeconds(-600.0 * i);
        state.rowFeedback.push_back(feedback);
    }
    for (uint32_t i = 0; i < 20; ++i) {
        HeldWorkCandidate held;
        held.id = numbered(6, i);
        held.title = "Invoice " + std::to_string(i);
        held.presentation.summary = "The invoice draft is open.";
        held.heldAt = now.addingSeconds(-60.0 * i);
        state.heldWorkCandidates.push_back(held);
    }
    return state;
}

// 200 accounts of about 1,500 characters, ten minutes apart.
std::vector<Account> accounts() {
    std::string markdown = "# Planning review\n\n## What happened\n\n";
    while (markdown.size() < 1200) {
        markdown += "The person revised the budget section of the quarterly plan and answered the team lead. ";
    }
    markdown += "\n\n## Exact things\n\n- planning/q3.md - the draft\n\n## Open at the end of the window\n\n"
                "- Budget section of the quarterly plan";
    std::vector<Account> list;
    for (uint32_t i = 0; i < 200; ++i) {
        Account account;
        account.id = "account-" + std::to_string(i);
        account.tier = AccountTier::window;
        account.windowStart = now.addingSeconds(-600.0 * (200 - i));
        account.windowEnd = account.windowStart.addingSeconds(600);
        account.markdown = markdown;
        list.push_back(account);
    }
    return list;
}

// Builds the request's prompt each round; counts its size.
void measurePrompt(benchmark::State& bench, const BrainRequest& request, const TarvikState& state) {
    const BrainPromptBuilder builder(AssistantModel::luna, AssistantSource::chatGPT, "Europe/Berlin");
    size_t bytes = 0;
    for (auto _ : bench) {
        std::string prompt = builder.prompt(request, state, now);
        bytes = prompt.size();
        benchmark::DoNotOptimize(prompt);
    }
    bench.counters["prompt_bytes"] = static_cast<double>(bytes);
}

void BM_TaskPassPrompt(benchmark::State& bench) {
    const TarvikState state = fullState();
    BrainRequest request;
    request.purpose = BrainPurpose::threadDiscovery;
    for (uint32_t i = 0; i < 60; ++i) request.reconciliationCandidateIDs.push_back(numbered(1, i));
    request.detailedThreadIDs = std::vector<Uuid>(request.reconciliationCandidateIDs.begin(),
                                                  request.reconciliationCandidateIDs.begin() + 30);
    request.taskAccounts = accounts();
    for (const auto& account : request.taskAccounts) request.memoryEvidenceObservationIDs.push_back(account.id);
    measurePrompt(bench, request, state);
}
BENCHMARK(BM_TaskPassPrompt)->Unit(benchmark::kMillisecond);

void BM_ChatPrompt(benchmark::State& bench) {
    const TarvikState state = fullState();
    BrainRequest request;
    request.purpose = BrainPurpose::chat;
    request.userMessage = "What is left on the quarterly plan?";
    request.chatAccounts = accounts();
    measurePrompt(bench, request, state);
}
BENCHMARK(BM_ChatPrompt)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvik
