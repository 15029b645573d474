#include <algorithm>

#include "prompts/brain_prompt_builder.hpp"
#include "foundation/text.hpp"
#include "prompts/elapsed_phrase.hpp"
#include "prompts/untrusted_evidence_fence.hpp"
#include "sources/observation_source_url_validator.hpp"
#include "worklog/account_text.hpp"

namespace tarvik {
namespace {

using UntrustedEvidenceFence::defused;

constexpr std::string_view noRows = "(none)";

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) out += separator;
        out += parts[index];
    }
    return out;
}

std::map<Uuid, const Account*> cueMap(const BrainRequest& request) {
    std::map<Uuid, const Account*> cues;
    for (const auto& cue : request.staleRowCues) cues.emplace(cue.threadID, &cue.account);
    return cues;
}

void appendAuditIndex(std::string& out, const PendingThread& row, const std::map<Uuid, size_t>& auditIndexes) {
    if (auto found = auditIndexes.find(row.id); found != auditIndexes.end()) {
        appendOptionalField(out, "auditIndex", std::to_string(found->second));
    }
}

void appendTrack(std::string& out, const PendingThread& row, const BrainPromptBuilder::TitlesByRow& trackTitles) {
    if (auto found = trackTitles.find(row.id); found != trackTitles.end()) appendOptionalField(out, "track", found->second);
}

void appendDescription(std::string& out, const PendingThread& row) {
    if (row.isTypedTask() && row.personEntry->description) {
        appendOptionalField(out, "description", *row.personEntry->description);
    }
}

}  // namespace

BrainPromptBuilder::TitlesByRow BrainPromptBuilder::trackTitlesByRow(const std::vector<Track>& tracks) {
    TitlesByRow titles;
    for (const auto& track : tracks) {
        if (track.status != TrackStatus::open) continue;
        for (const auto& member : track.memberThreadIDs) titles.emplace(member, track.title);
    }
    return titles;
}

std::string BrainPromptBuilder::taskDateFields(const PendingThread& row, Date now, bool brief) const {
    std::string out;
    if (brief) out.push_back(' ');
    if (row.isTypedTask()) {
        const PersonTaskEntry& entry = *row.personEntry;
        out += "added=";
        dates_.appendDateFormat(out, *entry.addedAt);
        out += " evidenceNotBefore=";
        dates_.appendDateFormat(out, entry.evidenceFloor);
        if (entry.lastSeenAt) {
            out += " lastSeen=";
            dates_.appendDateFormat(out, *entry.lastSeenAt);
            out += " lastSeenAgo=";
            out += ElapsedPhrase::describing(*entry.lastSeenAt, now);
        }
    } else {
        if (!brief) {
            out += "opened=";
            dates_.appendDateFormat(out, row.detectedAt);
            out.push_back(' ');
        }
        out += "lastSeen=";
        dates_.appendDateFormat(out, row.lastObservedAt);
        out += " lastSeenAgo=";
        out += ElapsedPhrase::describing(row.lastObservedAt, now);
        if (row.personEntry) {
            out += " evidenceNotBefore=";
            dates_.appendDateFormat(out, row.personEntry->evidenceFloor);
        }
    }
    if (!brief) out.push_back(' ');
    return out;
}

std::string BrainPromptBuilder::suppliedEvidenceField(const PendingThread& row, const std::map<Uuid, size_t>* counts) {
    if (!counts) return {};
    auto found = counts->find(row.id);
    if (found == counts->end()) return {};
    if (found->second == 0) return "citedEvidence=none ";
    return "citedEvidence=" + std::to_string(found->second) + " source(s) ";
}

std::string BrainPromptBuilder::openAddressField(const PendingThread& row, BrainPurpose purpose) {
    if (purpose != BrainPurpose::threadDiscovery || !row.destination) return {};
    auto address = ObservationSourceURLValidator::modelAddress(row.destination->url);
    if (!address) return {};
    return "openAddress=" + address->hostname + address->path.value_or("");
}

std::string BrainPromptBuilder::anchorField(const std::vector<WorkAnchor>& anchors) {
    if (anchors.empty()) return {};
    std::string out = " knownAnchors=";
    for (size_t index = 0; index < anchors.size(); ++index) {
        if (index > 0) out += "; ";
        out += anchors[index].value;
        out += " (";
        out += anchors[index].note;
        out += ")";
    }
    return out;
}

std::string BrainPromptBuilder::interpretationField(const std::optional<WorkInterpretation>& interpretation,
                                                    BrainPurpose purpose) {
    if (!interpretation) return {};
    // Written in declaration order; the task pass leaves out the supporting ids.
    nlohmann::ordered_json object;
    object["subject"] = text::replacingInvalidUtf8(interpretation->subject);
    object["involvement"] = text::replacingInvalidUtf8(interpretation->involvement);
    object["unresolvedState"] = text::replacingInvalidUtf8(interpretation->unresolvedState);
    auto list = [](const std::vector<std::string>& items) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const auto& item : items) array.push_back(text::replacingInvalidUtf8(item));
        return array;
    };
    object["unknowns"] = list(interpretation->unknowns);
    if (purpose != BrainPurpose::threadDiscovery) {
        object["supportingObservationIDs"] = list(interpretation->supportingObservationIDs);
    }
    std::string out = "\n";
    UntrustedEvidenceFence::appendBlock(out, "derivedInterpretation", defused(object.dump()));
    return out;
}

std::string BrainPromptBuilder::cueBlock(const Account& account) const {
    std::string out = accountDelimiter(account);
    std::vector<std::string> parts;
    if (auto title = Accounts::titleLine(account); !title.empty()) parts.push_back(std::move(title));
    if (auto open = Accounts::openAtEndSection(account); !open.empty()) parts.push_back(std::move(open));
    if (!parts.empty()) {
        out.push_back('\n');
        out += defused(joined(parts, "\n\n"));
    }
    return out;
}

std::string BrainPromptBuilder::threadLines(const std::vector<const PendingThread*>& rows, Date now,
                                            const std::map<Uuid, size_t>* suppliedEvidenceCounts,
                                            const std::map<Uuid, size_t>& auditIndexes,
                                            const std::map<Uuid, const Account*>& cues, const TitlesByRow& trackTitles,
                                            BrainPurpose purpose) const {
    std::string out;
    bool any = false;
    for (const PendingThread* row : rows) {
        if (!row->isOpen()) continue;
        if (any) out.push_back('\n');
        any = true;
        std::string line = "- id=" + row->id.text();
        appendAuditIndex(line, *row, auditIndexes);
        line += " status=";
        line += rawValue(row->status);
        line += " importance=";
        line += rawValue(row->importance);
        line += " checkBack=";
        dates_.appendDateFormat(line, row->checkBackAt);
        line.push_back(' ');
        line += taskDateFields(*row, now, false);
        line += suppliedEvidenceField(*row, suppliedEvidenceCounts);
        if (auto address = openAddressField(*row, purpose); !address.empty()) {
            line += address;
            line.push_back(' ');
        }
        line += "title=";
        line += row->title;
        appendDescription(line, *row);
        appendTrack(line, *row, trackTitles);
        if (row->sourceApp) appendOptionalField(line, "app", *row->sourceApp);
        line += " priorSummary=";
        line += row->context;
        if (const auto& presentation = row->workPresentation) {
            appendOptionalField(line, "workState", rawValue(presentation->state));
            appendOptionalField(line, "workPlacement", rawValue(presentation->placement));
            if (presentation->background) appendOptionalField(line, "priorBackground", *presentation->background);
        }
        line += anchorField(row->anchors);
        out += defused(line);
        out += interpretationField(row->interpretation, purpose);
        if (auto cue = cues.find(row->id); cue != cues.end()) {
            out += "\nAccount since this row was last judged:\n";
            out += cueBlock(*cue->second);
        }
    }
    if (!any) return std::string(noRows);
    return out;
}

std::string BrainPromptBuilder::briefThreadLines(const std::vector<const PendingThread*>& rows, Date now,
                                                 const std::map<Uuid, size_t>& auditIndexes,
                                                 const std::map<Uuid, const Account*>& cues,
                                                 const TitlesByRow& trackTitles, BrainPurpose purpose) const {
    std::string out;
    for (size_t index = 0; index < rows.size(); ++index) {
        const PendingThread& row = *rows[index];
        if (index > 0) out.push_back('\n');
        std::string line = "- id=" + row.id.text();
        appendAuditIndex(line, row, auditIndexes);
        line += " status=";
        line += rawValue(row.status);
        if (const auto& presentation = row.workPresentation) {
            appendOptionalField(line, "workState", rawValue(presentation->state));
            appendOptionalField(line, "workPlacement", rawValue(presentation->placement));
        }
        line += taskDateFields(row, now, true);
        if (auto address = openAddressField(row, purpose); !address.empty()) {
            line.push_back(' ');
            line += address;
        }
        line += " title=";
        line += row.title;
        appendDescription(line, row);
        appendTrack(line, row, trackTitles);
        line += " priorSummary=";
        line += row.context;
        out += defused(line);
        if (auto cue = cues.find(row.id); cue != cues.end()) {
            out += "\nAccount since this row was last judged:\n";
            out += cueBlock(*cue->second);
        }
    }
    return out;
}

std::string BrainPromptBuilder::pendingThreadLines(const BrainRequest& request, const TarvikState& state, Date now,
                                                   std::optional<bool> typedOnly) const {
    if (request.purpose == BrainPurpose::chat) return chatThreadLines(chatRows(state, now).sent, now);

    std::vector<const PendingThread*> pool;
    pool.reserve(state.pendingThreads.size());
    for (const auto& row : state.pendingThreads) {
        if (!typedOnly || row.isTypedTask() == *typedOnly) pool.push_back(&row);
    }

    std::vector<Uuid> candidates;
    std::set<Uuid> candidateSet;
    for (const auto* ids : {&request.candidateThreadIDs, &request.reconciliationCandidateIDs}) {
        for (const auto& id : *ids) {
            if (candidateSet.insert(id).second) candidates.push_back(id);
        }
    }
    const auto cues = cueMap(request);

    if (request.purpose != BrainPurpose::threadDiscovery || candidates.empty()) {
        const TitlesByRow titles =
            request.purpose == BrainPurpose::threadDiscovery ? trackTitlesByRow(state.tracks) : TitlesByRow{};
        return threadLines(pool, now, nullptr, {}, cues, titles, request.purpose);
    }

    const TitlesByRow titles = trackTitlesByRow(state.tracks);
    std::map<Uuid, size_t> counts;
    for (const auto& id : candidates) counts.emplace(id, 0);
    for (const auto& entry : request.provenanceEntries) {
        if (entry.kind != ResolvedProvenanceEntry::Kind::thread) continue;
        auto id = Uuid::parse(entry.id);
        if (!id) continue;
        if (auto found = counts.find(*id); found != counts.end()) found->second += entry.sources.size();
    }
    std::map<Uuid, size_t> auditIndexes;
    for (size_t index = 0; index < request.reconciliationCandidateIDs.size(); ++index) {
        auditIndexes.emplace(request.reconciliationCandidateIDs[index], index + 1);
    }

    std::map<Uuid, const PendingThread*> poolByID;
    for (const PendingThread* row : pool) poolByID.emplace(row->id, row);
    std::optional<std::set<Uuid>> detailed;
    if (request.detailedThreadIDs) detailed.emplace(request.detailedThreadIDs->begin(), request.detailedThreadIDs->end());
    std::vector<const PendingThread*> full;
    std::vector<const PendingThread*> brief;
    for (const auto& id : candidates) {
        auto found = poolByID.find(id);
        if (found == poolByID.end()) continue;
        if (!detailed || detailed->count(id)) {
            full.push_back(found->second);
        } else {
            brief.push_back(found->second);
        }
    }

    std::vector<std::string> parts;
    parts.push_back(threadLines(full, now, &counts, auditIndexes, cues, titles, request.purpose));
    parts.push_back(briefThreadLines(brief, now, auditIndexes, cues, titles, request.purpose));
    if (!request.reconciliationCandidateIDs.empty()) {
        std::vector<std::pair<std::string, const PendingThread*>> others;
        for (const PendingThread* row : pool) {
            if (row->isOpen() && !candidateSet.count(row->id)) others.emplace_back(row->id.text(), row);
        }
        std::sort(others.begin(), others.end(),
                  [](const auto& left, const auto& right) { return left.first < right.first; });
        if (others.size() > otherOpenLimit) others.resize(otherOpenLimit);
        std::string lines;
        for (size_t index = 0; index < others.size(); ++index) {
            const PendingThread& row = *others[index].second;
            if (index > 0) lines.push_back('\n');
            std::string line = "- other-open id=" + others[index].first + " title=" + row.title;
            if (auto found = titles.find(row.id); found != titles.end() && !found->second.empty()) {
                line += " track=" + found->second;
            }
            line += " mutationAllowed=false priorSummary=" + row.context;
            lines += defused(line);
        }
        parts.push_back(std::move(lines));
    }
    std::vector<std::string> kept;
    for (auto& part : parts) {
        if (!part.empty() && part != noRows) kept.push_back(std::move(part));
    }
    if (kept.empty()) return std::string(noRows);
    return joined(kept, "\n");
}

}  // namespace tarvik
