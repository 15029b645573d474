#include "viewmodel/edit_take_back.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace tarvik::EditTakeBack {
namespace {

// The fields taken back whole; the rows, the activity log, the preferences and the evidence
// delivery are taken back below.
constexpr auto wholeFields = std::tuple{
    &TarvikStateFields::version,
    &TarvikStateFields::heldWorkCandidates,
    &TarvikStateFields::tracks,
    &TarvikStateFields::todoEntries,
    &TarvikStateFields::closedTodoEntries,
    &TarvikStateFields::rowFeedback,
    &TarvikStateFields::suppressedRowSignatures,
    &TarvikStateFields::memories,
    &TarvikStateFields::conversation,
    &TarvikStateFields::appliedChangeSummariesByMessageID,
    &TarvikStateFields::appliedChangeReferencesByMessageID,
    &TarvikStateFields::accountedWindowEnd,
    &TarvikStateFields::fourHourAccountedThrough,
    &TarvikStateFields::dayAccountedThrough,
    &TarvikStateFields::weekAccountedThrough,
    &TarvikStateFields::taskPassAccountedThrough,
    &TarvikStateFields::accountBackfillCompletedAt,
    &TarvikStateFields::watchVerdicts,
    &TarvikStateFields::workstreamMap,
    &TarvikStateFields::rowReview,
    &TarvikStateFields::loginItemReminder,
};

// Whether the edit changed nothing but what the parts below take back: a field added to the
// state and missing here holds the put-back rather than leaving the edit's change standing.
bool changedOnlyKnownParts(const TarvikState& before, const TarvikState& after) {
    TarvikState rest = after;
    std::apply([&](auto... field) { ((rest.*field = before.*field), ...); }, wholeFields);
    rest.pendingThreads = before.pendingThreads;
    rest.agentActivity = before.agentActivity;
    rest.preferences = before.preferences;
    rest.evidenceDelivery = before.evidenceDelivery;
    return rest == before;
}

template <class Value>
bool takeBackWhole(Value& value, const Value& before, const Value& after) {
    if (after == before || value == before) return true;
    if (!(value == after)) return false;
    value = before;
    return true;
}

// Each element's key with the count of elements of that key before it: a state file may hold two
// rows of one id, and each is known apart by where it stands among them.
template <class List, class KeyOf>
auto keysInOrder(const List& list, KeyOf keyOf) {
    using Element = std::remove_cvref_t<decltype(*list.begin())>;
    using Key = std::remove_cvref_t<decltype(keyOf(std::declval<const Element&>()))>;
    std::map<Key, size_t> seen;
    std::vector<std::pair<Key, size_t>> keys;
    keys.reserve(list.size());
    for (const Element& element : list) {
        Key key = keyOf(element);
        const size_t before = seen[key]++;
        keys.emplace_back(std::move(key), before);
    }
    return keys;
}

// Takes back element by element, each known by `keyOf` and, where elements share a key, by its
// place among them: what the edit added goes, what it changed is as before, what it removed comes
// back where it stood. `same` tells whether two versions of an element agree on what an edit
// changes; `restored` is what goes back in place of `now`, given the element before the edit and
// after it.
template <class List, class KeyOf, class Same, class Restored>
bool takeBackEach(List& list, const List& before, const List& after, KeyOf keyOf, Same same, Restored restored) {
    using Element = std::remove_cvref_t<decltype(*before.begin())>;
    using Key = typename decltype(keysInOrder(before, keyOf))::value_type;
    const std::vector<Key> beforeKeys = keysInOrder(before, keyOf);
    const std::vector<Key> afterKeys = keysInOrder(after, keyOf);
    std::map<Key, const Element*> was;
    std::map<Key, const Element*> made;
    for (size_t index = 0; index < beforeKeys.size(); ++index) was.emplace(beforeKeys[index], &before[index]);
    for (size_t index = 0; index < afterKeys.size(); ++index) made.emplace(afterKeys[index], &after[index]);
    const auto in = [](const std::map<Key, const Element*>& map, const Key& key) -> const Element* {
        const auto found = map.find(key);
        return found == map.end() ? nullptr : found->second;
    };

    std::set<Key> present;
    // Counted as the edit's own list counts them, an element it added and that goes included.
    std::map<typename Key::first_type, size_t> seen;
    for (size_t index = 0; index < list.size();) {
        const Element& now = std::as_const(list)[index];
        auto first = keyOf(now);
        const size_t place = seen[first]++;
        const Key key{std::move(first), place};
        const Element* old = in(was, key);
        const Element* edited = in(made, key);
        const bool untouched = old && edited ? *old == *edited : old == edited;
        if (!untouched && edited && same(now, *edited)) {
            if (!old) {
                list.erase(std::as_const(list).begin() + static_cast<std::ptrdiff_t>(index));
                continue;
            }
            list[index] = restored(*old, *edited, now);
        } else if (!untouched && !(old && same(now, *old))) {
            return false;
        }
        present.insert(key);
        ++index;
    }
    // An element the edit removed comes back after the nearest one before it that stayed. One it
    // changed and another change removed since stays gone, the edit with it.
    const Key* previous = nullptr;
    for (const Key& key : beforeKeys) {
        if (!in(made, key) && !present.contains(key)) {
            size_t at = 0;
            if (previous) {
                const std::vector<Key> keys = keysInOrder(std::as_const(list), keyOf);
                const auto found = std::find(keys.begin(), keys.end(), *previous);
                at = found == keys.end() ? 0 : static_cast<size_t>(found - keys.begin()) + 1;
            }
            list.insert(std::as_const(list).begin() + static_cast<std::ptrdiff_t>(at), *in(was, key));
            present.insert(key);
        }
        if (present.contains(key)) previous = &key;
    }
    return true;
}

const auto same = [](const auto& one, const auto& other) { return one == other; };
const auto asBefore = [](const auto& before, const auto&, const auto&) { return before; };

// A connection's rights and names are the person's; when it was last seen or refused, the agent's.
AgentConnection withVisitsOf(AgentConnection connection, const AgentConnection& visited) {
    connection.lastSeen = visited.lastSeen;
    connection.lastSeenHost = visited.lastSeenHost;
    connection.lastRefusal = visited.lastRefusal;
    return connection;
}

// The connection as before the edit, with each visit note a call made since (an edit may clear
// a refusal, which goes back with it).
AgentConnection withVisitsSince(AgentConnection old, const AgentConnection& edited, const AgentConnection& now) {
    const auto noted = [&](auto field) {
        if (!(now.*field == edited.*field)) old.*field = now.*field;
    };
    noted(&AgentConnection::lastSeen);
    noted(&AgentConnection::lastSeenHost);
    noted(&AgentConnection::lastRefusal);
    return old;
}

bool takeBackConnections(std::optional<std::vector<AgentConnection>>& connections,
                         const std::optional<std::vector<AgentConnection>>& before,
                         const std::optional<std::vector<AgentConnection>>& after) {
    if (before == after) return true;
    std::vector<AgentConnection> list = connections.value_or(std::vector<AgentConnection>{});
    const bool taken = takeBackEach(
        list, before.value_or(std::vector<AgentConnection>{}), after.value_or(std::vector<AgentConnection>{}),
        [](const AgentConnection& connection) { return connection.identity; },
        [](const AgentConnection& one, const AgentConnection& other) { return withVisitsOf(one, other) == other; },
        withVisitsSince);
    if (!taken) return false;
    if (list.empty() && !before) {
        connections.reset();
    } else {
        connections = std::move(list);
    }
    return true;
}

bool takeBackPreferences(TarvikPreferences& preferences, const TarvikPreferences& before, const TarvikPreferences& after) {
    if (!takeBackConnections(preferences.agentConnections, before.agentConnections, after.agentConnections)) return false;
    const auto withoutConnections = [](TarvikPreferences copy) {
        copy.agentConnections.reset();
        return copy;
    };
    TarvikPreferences rest = withoutConnections(preferences);
    if (!takeBackWhole(rest, withoutConnections(before), withoutConnections(after))) return false;
    rest.agentConnections = std::move(preferences.agentConnections);
    preferences = std::move(rest);
    return true;
}

}  // namespace

bool takeBack(TarvikState& state, const TarvikState& before, const TarvikState& after) {
    if (!changedOnlyKnownParts(before, after)) return false;
    const bool wholeTaken =
        std::apply([&](auto... field) { return (takeBackWhole(state.*field, before.*field, after.*field) && ...); },
                   wholeFields);
    if (!wholeTaken) return false;
    if (!takeBackPreferences(state.preferences, before.preferences, after.preferences)) return false;
    const auto rowID = [](const PendingThread& row) { return row.id; };
    if (!(before.pendingThreads == after.pendingThreads) &&
        !takeBackEach(state.pendingThreads, before.pendingThreads, after.pendingThreads, rowID, same, asBefore)) {
        return false;
    }
    const auto entryID = [](const AgentActivityEntry& entry) { return entry.id; };
    if (before.agentActivity != after.agentActivity &&
        !takeBackEach(state.agentActivity, before.agentActivity, after.agentActivity, entryID, same, asBefore)) {
        return false;
    }
    // The revision and token only move forward: a later save's step stays, and only the edit's
    // own goes back.
    if (state.evidenceDelivery == after.evidenceDelivery) state.evidenceDelivery = before.evidenceDelivery;
    if (state.agentActivity.size() > TarvikState::agentActivityLimit) {
        state.agentActivity.resize(TarvikState::agentActivityLimit);
    }
    return true;
}

}  // namespace tarvik::EditTakeBack
