#pragma once

// A website the person blocks from screen reading: what they typed (a bare host name, a pasted
// page address, an IP address) turned into one canonical host, or refused when it cannot be
// blocked safely. Only the host is stored, in the preferences' "blockedDomains".

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/error.hpp"

namespace tarvik {

enum class BlockedDomainRefusal { empty, invalidAddress, tooBroad, localAddress, alreadyBlocked };

// The sentence the privacy settings show; `host` is named by `alreadyBlocked` only.
std::string refusalSentence(BlockedDomainRefusal refusal, std::string_view host = {});

class BlockedDomainError : public Error {
public:
    BlockedDomainError(BlockedDomainRefusal refusal, std::string_view host = {})
        : Error(refusalSentence(refusal, host)), refusal_(refusal) {}
    BlockedDomainRefusal refusal() const { return refusal_; }

private:
    BlockedDomainRefusal refusal_;
};

struct BlockedDomain {
    // A page on a remote host, with its canonical host.
    struct Remote {
        std::string host;
        bool isIP = false;
        bool operator==(const Remote&) const = default;
    };
    // A page that never leaves the machine or the browser.
    struct Local {
        bool operator==(const Local&) const = default;
    };
    // An address that cannot be understood safely.
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    using CaptureAddress = std::variant<Remote, Local, Unknown>;

    // Lower case, no brackets, no trailing dot; an IP address in its canonical text form.
    std::string host;
    bool isIP = false;

    // The blocked domain for what the person typed (or a stored host read again). Throws
    // BlockedDomainError with `empty`, `invalidAddress`, `tooBroad` or `localAddress`.
    static BlockedDomain parse(std::string_view typed);

    // What a page address points at; every doubt is `Unknown`.
    static CaptureAddress classify(std::optional<std::string_view> address);

    // The four below are the capture's own, defined in capture/blocked_domain_matching.cpp.

    // Whether this blocked domain covers a page on `host` (canonical): an IP address matches the
    // same address only; a name matches itself and every name under it.
    bool matches(std::string_view host, bool isIP) const;

    // Whether a page may be read under the blocked hosts in force: everything when none is
    // blocked; else local pages, and remote pages no entry covers. An address that cannot be
    // understood, or any entry that no longer parses, refuses the page.
    static bool permits(std::optional<std::string_view> address, const std::vector<std::string>& blockedDomains);

    // The browsers whose page addresses are checked: the macOS identifiers and the desktop-entry
    // ids and window classes of the same browsers on Linux.
    static const std::set<std::string, std::less<>>& browserBundleIdentifiers();
    // Exact, case-sensitive membership; an absent identifier is no browser.
    static bool isBrowser(std::optional<std::string_view> bundleIdentifier);

    bool operator==(const BlockedDomain&) const = default;
};

}  // namespace tarvik
