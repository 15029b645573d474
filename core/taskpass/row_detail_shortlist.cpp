#include "taskpass/row_detail_shortlist.hpp"

#include <algorithm>

#include "foundation/text.hpp"
#include "taskpass/candidate_rows.hpp"

namespace tarvik {

namespace {

// The row's lower-cased anchor values, then (separately) its title words of at least four
// characters.
bool mentionsLowered(const PendingThread& row, std::string_view lowered) {
    std::vector<std::string> anchors;
    for (const WorkAnchor& anchor : row.anchors) anchors.push_back(text::lowercased(anchor.value));
    if (CandidateRows::holdsAny(lowered, anchors)) return true;
    std::vector<std::string> titleWords = CandidateRows::words(row.title);
    std::erase_if(titleWords, [](const std::string& word) { return text::graphemeCount(word) < 4; });
    return CandidateRows::holdsAny(lowered, titleWords);
}

}  // namespace

std::string RowDetailShortlist::text(const Account& account) { return account.title + "\n" + account.markdown; }

bool RowDetailShortlist::mentions(const PendingThread& row, std::string_view value) {
    return mentionsLowered(row, text::lowercased(value));
}

std::vector<Uuid> RowDetailShortlist::select(const std::vector<PendingThread>& rows,
                                             const std::vector<Account>& accounts, Date now) {
    std::vector<const PendingThread*> open;
    for (const PendingThread& row : rows) {
        if (row.isOpen()) open.push_back(&row);
    }
    if (open.empty()) return {};
    std::string joined;
    for (const Account& account : accounts) {
        if (!joined.empty()) joined += '\n';
        joined += text(account);
    }
    const std::string lowered = text::lowercased(joined);
    const Date recent = now.addingSeconds(-3600);
    std::stable_sort(open.begin(), open.end(), [](const PendingThread* a, const PendingThread* b) {
        return CandidateRows::seenLaterFirst(*a, *b);
    });

    std::vector<Uuid> mentioned;
    std::vector<Uuid> active;
    for (const PendingThread* row : open) {
        if (mentionsLowered(*row, lowered)) {
            mentioned.push_back(row->id);
        } else if (row->detectedAt >= recent || row->lastObservedAt >= recent) {
            active.push_back(row->id);
        }
    }
    mentioned.insert(mentioned.end(), active.begin(), active.end());
    if (mentioned.size() > limit) mentioned.resize(limit);
    return mentioned;
}

namespace RowFieldRules {

const std::string_view text =
    "STATE LINE AND BACKGROUND\n"
    "A row has two texts. Each has one job; never make them say the same\n"
    "thing. Both are about this row's work only: an account often\n"
    "shows other work in the same stretch; leave that out.\n"
    "\n"
    "The state line (summary) says where the work stands now, with the one fact\n"
    "that sets it.\n"
    "- Status first: what the latest accounts show is settled and what is not\n"
    "  yet: a pick not made, a reply not posted, a run not finished, who it is\n"
    "  waiting on. Never only the latest thing you opened or searched.\n"
    "- One sentence, two at most, 160 characters at most (about 25 words).\n"
    "- Say who did what, in active voice: \"you\" for the person, a name or a role\n"
    "  for anyone else (\"the author\", \"Claude\", \"Software Update\").\n"
    "- Name an actor or an act only when the accounts show it. When they do not,\n"
    "  state what was seen, without an actor. Never claim the person did\n"
    "  something the accounts do not show.\n"
    "- Name the open part as a fact (\"not published to the gist\", \"No pick\n"
    "  yet\"), never as a condition clause (\"remains open\", \"is still pending\",\n"
    "  \"is in progress\"). Never advice, never a\n"
    "  next step, never whose move it is, never elapsed time or time words\n"
    "  (\"ago\", \"today\", \"yesterday\", clock times).\n"
    "- Never repeat the title.\n"
    "- Write it from the latest accounts every time you write the row.\n"
    "Examples:\n"
    "- \"No pick yet between the Hollyland LARK A1 Mini Duo, the DJI Mic Mini and\n"
    "  cheaper mics.\"\n"
    "- \"Waiting on rook-m: an experiment and a reply to your review.\"\n"
    "- \"Branch pushed as 82f5d78148 and b029f55cc0; the regenerated report is\n"
    "  not published to the gist.\"\n"
    "\n"
    "The background says what the work is and what was asked or set out: the\n"
    "project or subject, the purpose, the constraints, and the names that place\n"
    "it (people, products, files, pull request numbers).\n"
    "- Up to 400 characters, two or three sentences.\n"
    "- No status sentence. Nothing about what is not done, not shown, not\n"
    "  decided, still running, or waiting; where the work stands belongs in the\n"
    "  state line.\n"
    "- Never open with the title's words.\n"
    "- Write it when the row has no stored background, or when the accounts\n"
    "  contradict the stored one. Otherwise return null and Tarvik keeps the\n"
    "  stored background.\n"
    "Example: \"You are choosing a wireless microphone for YouTube and vlogging.\n"
    "The candidates are the Hollyland Lark A1 (Mini Duo), the DJI Mic Mini and\n"
    "lower cost options such as the Grenaro S12, from Amazon and a local camera\n"
    "shop.\"";

}  // namespace RowFieldRules

}  // namespace tarvik
