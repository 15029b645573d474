#include "model/account.hpp"

#include <algorithm>

#include "foundation/calendar.hpp"

namespace tarvik {

std::string_view recallWord(AccountTier tier) {
    switch (tier) {
        case AccountTier::window:
            return "Window";
        case AccountTier::fourHour:
            return "Four hours";
        case AccountTier::day:
            return "One day";
        case AccountTier::week:
            return "One week";
    }
    return "Window";
}

AccountLink AccountLink::decode(const JsonReader& reader) {
    return AccountLink{
        .url = reader.decode<std::string>("url"),
        .role = reader.decode<WorkDestinationEvidenceRole>("role"),
        .label = reader.decodeIfPresent<std::string>("label"),
        .appName = reader.decodeIfPresent<std::string>("appName"),
        .bundleIdentifier = reader.decodeIfPresent<std::string>("bundleIdentifier"),
        .sourceObservationIDs = reader.decodeOr<std::vector<std::string>>("sourceObservationIDs", {}),
    };
}

Json AccountLink::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "url", url);
    encoder.put(object, "role", role);
    encoder.putIfPresent(object, "label", label);
    encoder.putIfPresent(object, "appName", appName);
    encoder.putIfPresent(object, "bundleIdentifier", bundleIdentifier);
    encoder.put(object, "sourceObservationIDs", sourceObservationIDs);
    return object;
}

ProposedAccount ProposedAccount::decode(const JsonReader& reader) {
    return ProposedAccount{
        .title = reader.decode<std::string>("title"),
        .whatHappened = reader.decode<std::string>("whatHappened"),
        .exactThings = reader.decode<std::string>("exactThings"),
        .openAtEnd = reader.decode<std::string>("openAtEnd"),
        .sourceKeys = reader.decode<std::vector<int64_t>>("sourceKeys"),
    };
}

Json ProposedAccount::encode(const JsonEncoder& encoder) const {
    Json object = Json::object();
    encoder.put(object, "title", title);
    encoder.put(object, "whatHappened", whatHappened);
    encoder.put(object, "exactThings", exactThings);
    encoder.put(object, "openAtEnd", openAtEnd);
    encoder.put(object, "sourceKeys", sourceKeys);
    return object;
}

namespace {

template <class T>
std::string joinedSorted(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    std::string text;
    for (const T& value : values) {
        if (!text.empty()) text += ", ";
        if constexpr (std::is_same_v<T, std::string>) {
            text += value;
        } else {
            text += std::to_string(value);
        }
    }
    return text;
}

}  // namespace

std::string AccountValidationError::message(const Reason& reason) {
    if (const auto* empty = std::get_if<EmptyField>(&reason)) {
        return "the account's " + empty->field + " was empty";
    }
    if (const auto* tooLong = std::get_if<FieldTooLong>(&reason)) {
        return "the account's " + tooLong->field + " was " + std::to_string(tooLong->characters) +
               " characters, past the " + std::to_string(tooLong->limit) + " allowed";
    }
    if (const auto* ids = std::get_if<UnknownSourceIDs>(&reason)) {
        return "the account cited captures outside its own window: " + joinedSorted(ids->ids);
    }
    if (const auto* keys = std::get_if<UnknownSourceKeys>(&reason)) {
        return "the account cited keys this window never printed: " + joinedSorted(keys->keys);
    }
    return "the account-writing response carried no account";
}

AccountValidationError::AccountValidationError(Reason reason) : Error(message(reason)), reason_(std::move(reason)) {}

namespace Accounts {

std::string recallContext(const Account& account) { return recallContext(account, calendar::currentTimeZone()); }

std::string recallContext(const Account& account, std::string_view timeZone) {
    std::string label(recallWord(account.tier));
    label += " account ";
    label += calendar::format(account.windowStart, "yyyy-MM-dd", timeZone);
    label += ' ';
    label += calendar::format(account.windowStart, "HH:mm", timeZone);
    label += "\u2013";
    label += calendar::format(account.windowEnd, "HH:mm", timeZone);
    return label;
}

}  // namespace Accounts

}  // namespace tarvik
