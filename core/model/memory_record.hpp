#pragma once

// What the companion remembers about the person, with the evidence behind each fact.

#include <optional>
#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "model/recall_source_kind.hpp"

namespace tarvik {

enum class MemoryKind { preference, pattern, personalFact, workingStyle, relationship };
TARVIK_ENUM_NAMES(MemoryKind,
                  {MemoryKind::preference, "preference"},
                  {MemoryKind::pattern, "pattern"},
                  {MemoryKind::personalFact, "personalFact"},
                  {MemoryKind::workingStyle, "workingStyle"},
                  {MemoryKind::relationship, "relationship"});

// How the claim behind an evidence item was obtained.
enum class MemoryClaimBasis { userStatement, observedText, inference };
TARVIK_ENUM_NAMES(MemoryClaimBasis,
                  {MemoryClaimBasis::userStatement, "userStatement"},
                  {MemoryClaimBasis::observedText, "observedText"},
                  {MemoryClaimBasis::inference, "inference"});

// The fields of an evidence item as given; a MemoryEvidence is made from them.
struct MemoryEvidenceFields {
    MemoryClaimBasis basis = MemoryClaimBasis::userStatement;
    RecallSourceKind source = RecallSourceKind::message;
    std::string sourceID{};
    Date sourceTimestamp{};
    // In an item: at most 240 characters.
    std::string excerpt{};
    bool isSourceAvailable = true;
};

// One piece of support for a fact: a chat message, another fact or a work-log account.
struct MemoryEvidence : MemoryEvidenceFields {
    static constexpr size_t maximumExcerptCharacters = 240;

    MemoryEvidence() = default;
    // Stores the fields as given, the excerpt cut to its first 240 characters.
    explicit MemoryEvidence(MemoryEvidenceFields fields);

    // Five required keys; a missing or null "isSourceAvailable" reads as true. Cuts the excerpt.
    static MemoryEvidence decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    // Texts compare by canonical equivalence.
    bool operator==(const MemoryEvidence& other) const;
};

// The fields of a fact as given; a MemoryRecord is made from them.
struct MemoryRecordFields {
    Uuid id{};
    MemoryKind kind = MemoryKind::preference;
    std::string text{};
    // In a fact: 0 to 1.
    double confidence = 0;
    // In a fact: 0 to 1.
    double importance = 0;
    // The pass whose answer produced the fact; "conversation" for facts learnt in the chat.
    std::string source{};
    Date createdAt{};
    Date updatedAt{};
    std::optional<Date> lastAccessedAt{};
    // In a fact: at most 12, in the order added.
    std::vector<MemoryEvidence> evidence{};
    bool isPinned = false;
    bool isUserEdited = false;
};

// One remembered fact about the person.
struct MemoryRecord : MemoryRecordFields {
    static constexpr size_t maximumEvidence = 12;

    MemoryRecord() = default;
    // Stores the fields as given except that confidence and importance are clamped to 0...1
    // and only the last 12 evidence items are kept. Later assignments are stored as given.
    explicit MemoryRecord(MemoryRecordFields fields);

    // Strict except for "evidence", whose unreadable items are dropped and reported. The result
    // is bounded as by the constructor.
    static MemoryRecord decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    // Texts compare by canonical equivalence.
    bool operator==(const MemoryRecord& other) const;
};

}  // namespace tarvik
