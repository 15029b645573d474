#pragma once

// The editor state the blocked applications and websites lists share, one per settings window:
// which list shows, the website being typed, whether the help is open and why the last Add was
// refused. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "model/blocked_domain.hpp"

namespace tarvik {

class BlockedWebsiteSettingsState {
public:
    enum class List { apps, websites };
    // "Apps" and "Websites", the picker's segment labels.
    static std::string_view label(List list);

    // The sentence Add would carry out: "Will block " + host + " and its subdomains in browsers."
    // (" in browsers." for an IP address), with the host apart so it can be set in bold.
    struct Preview {
        std::string lead{};
        std::string host{};
        std::string trail{};
        bool operator==(const Preview&) const = default;
    };
    using AddOperation = std::function<std::variant<std::string, BlockedDomainRefusal>(const std::string&)>;

    List selectedList() const { return selectedList_; }
    // Choosing the apps list closes the help.
    void setSelectedList(List list);
    const std::string& draft() const { return draft_; }
    // Any edit clears the refusal.
    void setDraft(std::string draft);
    bool isHelpPresented() const { return isHelpPresented_; }
    void setHelpPresented(bool presented) { isHelpPresented_ = presented; }
    const std::optional<BlockedDomainRefusal>& refusal() const { return refusal_; }

    // The draft holds more than white space.
    bool canAdd() const;
    // None while refused or while the draft does not parse.
    std::optional<Preview> draftPreview() const;
    // The refusal's sentence; none without one (or when an already-blocked draft no longer parses).
    std::optional<std::string> errorMessage() const;
    // Hands the untrimmed draft to `add` when it can be added: the draft is emptied on success,
    // kept with the refusal otherwise. True when added.
    bool add(const AddOperation& add);
    // Back to the apps list, an empty draft, no refusal and the help closed.
    void reset();

private:
    List selectedList_ = List::apps;
    std::string draft_{};
    bool isHelpPresented_ = false;
    std::optional<BlockedDomainRefusal> refusal_{};
};

}  // namespace tarvik
