#pragma once

#include <string>

#include "foundation/json.hpp"

namespace tarvik {

// How a destination is opened: a web page in the browser, or a view in the Slack application.
enum class WorkDestinationRoute { browserHTTPS, slackNavigation };

TARVIK_ENUM_NAMES(WorkDestinationRoute,
                  {WorkDestinationRoute::browserHTTPS, "browser_https"},
                  {WorkDestinationRoute::slackNavigation, "slack_navigation"});

// Whether an address was the captured window's own document or a link inside its content
// (or an address written in its text).
enum class WorkDestinationEvidenceRole { sourceDocument, contentLink };

TARVIK_ENUM_NAMES(WorkDestinationEvidenceRole,
                  {WorkDestinationEvidenceRole::sourceDocument, "source_document"},
                  {WorkDestinationEvidenceRole::contentLink, "content_link"});

// Where a row's work can be reopened with one click.
struct WorkDestination {
    std::string url{};
    WorkDestinationRoute route = WorkDestinationRoute::browserHTTPS;
    // The observation (or, for account-built candidates, the account) that showed the address.
    std::string sourceObservationID{};
    Date observedAt{};
    Date selectedAt{};

    // All five keys are required; a missing or unreadable one fails the destination.
    static WorkDestination decode(const JsonReader& reader);
    Json encode(const JsonEncoder& encoder) const;

    // Texts compare by canonical equivalence.
    bool operator==(const WorkDestination& other) const;
};

}  // namespace tarvik
