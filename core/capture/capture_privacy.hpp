#pragma once

// The applications that are never read whatever the person chooses (this application, the
// password managers, the system's security prompts), the blocked-list test used wherever such a
// list is consulted, and the private-browsing title test.

#include <string_view>
#include <vector>

#include "model/tarvik_preferences.hpp"

namespace tarvik::CapturePrivacy {

// The application itself.
const BlockedApplication& tarvikApplication();
// The macOS rows first, then the same applications' Linux desktop-entry ids and window classes
// under the same display names.
const std::vector<BlockedApplication>& passwordManagerApplications();
// The lock screen and the password and fingerprint prompts, then the Linux lock screens and
// password prompts.
const std::vector<BlockedApplication>& systemApplications();
// The Linux rows of the two lists above: the applications a person on this desktop is told are
// never read.
const std::vector<BlockedApplication>& desktopPasswordManagerApplications();
const std::vector<BlockedApplication>& desktopSystemApplications();
// The application itself, then the password managers, then the system applications.
const std::vector<BlockedApplication>& alwaysBlockedApplications();

// An application name compared through its key: lower-cased, white space runs collapsed to one
// space, ends trimmed.
std::string nameKey(std::string_view name);

// Whether `list` holds the application: an entry with the same bundle identifier ignoring case
// (an application without one never matches by identifier), or with the same name key.
bool contains(const BlockedApplication& application, const std::vector<BlockedApplication>& list);

// Whether a window title marks a private-browsing window.
bool isPrivateBrowsingTitle(std::string_view title);

}  // namespace tarvik::CapturePrivacy
