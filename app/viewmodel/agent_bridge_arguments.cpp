#include "viewmodel/agent_bridge_arguments.hpp"

#include <limits>
#include <variant>

#include "agent_protocol/agent_messages.hpp"
#include "viewmodel/agent_bridge.hpp"

namespace tarvik::AgentBridgeArguments {

namespace {

const Json* member(const Json& arguments, std::string_view key) {
    const Json& all = object(arguments);
    auto found = all.find(key);
    if (found == all.end() || found->is_null()) return nullptr;
    return &*found;
}

const Json& required(const Json& arguments, std::string_view key) {
    const Json* value = member(arguments, key);
    if (!value) throw Mismatch{};
    return *value;
}

int64_t wholeNumber(const Json& value) {
    if (value.is_number_unsigned()) {
        const uint64_t number = value.get<uint64_t>();
        constexpr auto largest = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        return number > largest ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(number);
    }
    if (!value.is_number_integer()) throw Mismatch{};
    return value.get<int64_t>();
}

}  // namespace

const Json& object(const Json& arguments) {
    if (!arguments.is_object()) throw Mismatch{};
    return arguments;
}

std::string text(const Json& arguments, std::string_view key) {
    const Json& value = required(arguments, key);
    if (!value.is_string()) throw Mismatch{};
    return value.get<std::string>();
}

std::optional<std::string> optionalText(const Json& arguments, std::string_view key) {
    const Json* value = member(arguments, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw Mismatch{};
    return value->get<std::string>();
}

std::optional<int64_t> optionalInteger(const Json& arguments, std::string_view key) {
    const Json* value = member(arguments, key);
    if (!value) return std::nullopt;
    return wholeNumber(*value);
}

int64_t integer(const Json& arguments, std::string_view key) { return wholeNumber(required(arguments, key)); }

Uuid id(const Json& arguments, std::string_view key) {
    const std::string written = text(arguments, key);
    std::optional<Uuid> parsed = written.size() == 36 ? Uuid::parse(written) : std::nullopt;
    if (!parsed) throw Mismatch{};
    return *parsed;
}

AgentWorkLog::Query workLogQuery(const Json& arguments) {
    std::variant<AgentWorkLog::Query, AgentWorkLog::Refusal> checked =
        AgentWorkLog::query(text(arguments, "tier"), text(arguments, "from"), text(arguments, "to"));
    if (auto* refusal = std::get_if<AgentWorkLog::Refusal>(&checked)) throw AgentBridge::Refusal{refusal->message};
    return std::get<AgentWorkLog::Query>(checked);
}

std::string failureLine(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const AgentBridge::Refusal& refusal) {
        return AgentMessages::errorLine(refusal.message);
    } catch (const Mismatch&) {
        return AgentMessages::errorLine("The arguments do not match the tool's input.");
    } catch (const std::exception& error) {
        return AgentMessages::errorLine("Tarvik could not answer: " + std::string(error.what()));
    } catch (...) {
        return std::string(AgentMessages::failedLine);
    }
}

}  // namespace tarvik::AgentBridgeArguments
