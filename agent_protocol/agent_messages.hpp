#pragma once

// The line format of the agent socket: one compact JSON object per line-feed-terminated line.
// tarvik-mcp sends {"tool": name, "arguments": object} or the hello {"hello":true}; the
// application answers {"result": value} or {"error": sentence}.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "agent_protocol/agent_tool.hpp"

namespace tarvik::AgentMessages {

// The most bytes of an unfinished line a connection may have buffered.
inline constexpr size_t maximumLineBytes = 1'048'576;
// Requests nest far less than this; deeper text is refused before it costs anything.
inline constexpr int maximumDepth = 64;

inline constexpr std::string_view helloLine = R"({"hello":true})";
inline constexpr std::string_view helloResult = "hello";
inline constexpr std::string_view tooLongLine = R"({"error":"The request is too long."})";
// Sent when a reply cannot be encoded.
inline constexpr std::string_view failedLine = R"({"error":"Tarvik failed."})";

struct Request {
    // The "tool" member as sent; it may name no tool.
    std::optional<std::string> tool{};
    bool hello = false;
    // The "arguments" member as sent; null when absent. Read later, for the tool in question.
    nlohmann::json arguments{};
};

// One request line (without its line feed): a JSON object whose optional "tool" is text and
// whose optional "hello" is a Boolean; other members are ignored. Absent when the line is not
// such an object, or nests deeper than `maximumDepth`. Linear in the line's length.
std::optional<Request> decodeRequest(std::string_view line);

// A request line for a tool, without its line feed; `arguments` is sent as given (an object).
std::string requestLine(AgentTool tool, const nlohmann::json& arguments);

// Reply lines without their line feed: compact, keys sorted, slashes unescaped, invalid UTF-8
// replaced. A value that cannot be encoded gives `failedLine`.
std::string resultLine(const nlohmann::json& value);
// The same around a value already written as such compact text, in place.
std::string resultLineAround(std::string encodedValue);
std::string errorLine(std::string_view sentence);

struct Reply {
    // The reply has an "error" member, whatever its value: the call failed.
    bool isError = false;
    // The sentence of an error whose value is text.
    std::optional<std::string> error{};
    // The "result" member; null when absent.
    nlohmann::json result{};
};

// A reply as tarvik-mcp reads it: the bytes before the first line feed, a JSON object. Absent
// when the bytes are no JSON object.
std::optional<Reply> decodeReply(std::string_view bytes);

}  // namespace tarvik::AgentMessages
