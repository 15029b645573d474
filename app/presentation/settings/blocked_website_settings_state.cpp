#include "presentation/settings/blocked_website_settings_state.hpp"

#include "foundation/text.hpp"

namespace tarvik {
namespace {

std::optional<BlockedDomain> parsed(const std::string& draft) {
    try {
        return BlockedDomain::parse(draft);
    } catch (const BlockedDomainError&) {
        return std::nullopt;
    }
}

}  // namespace

std::string_view BlockedWebsiteSettingsState::label(List list) { return list == List::apps ? "Apps" : "Websites"; }

void BlockedWebsiteSettingsState::setSelectedList(List list) {
    selectedList_ = list;
    if (list == List::apps) isHelpPresented_ = false;
}

void BlockedWebsiteSettingsState::setDraft(std::string draft) {
    draft_ = std::move(draft);
    refusal_.reset();
}

bool BlockedWebsiteSettingsState::canAdd() const { return !text::trimmingWhiteSpaceAndNewlines(draft_).empty(); }

std::optional<BlockedWebsiteSettingsState::Preview> BlockedWebsiteSettingsState::draftPreview() const {
    if (refusal_) return std::nullopt;
    const std::optional<BlockedDomain> domain = parsed(draft_);
    if (!domain) return std::nullopt;
    return Preview{"Will block ", domain->host, domain->isIP ? " in browsers." : " and its subdomains in browsers."};
}

std::optional<std::string> BlockedWebsiteSettingsState::errorMessage() const {
    if (!refusal_) return std::nullopt;
    switch (*refusal_) {
        case BlockedDomainRefusal::empty:
        case BlockedDomainRefusal::invalidAddress: return "Enter a domain or URL, such as bank.com.";
        case BlockedDomainRefusal::tooBroad: return "Enter a specific domain, such as bank.com.";
        case BlockedDomainRefusal::localAddress: return "Local pages are not blocked.";
        case BlockedDomainRefusal::alreadyBlocked: break;
    }
    const std::optional<BlockedDomain> domain = parsed(draft_);
    if (!domain) return std::nullopt;
    return domain->host + " is already blocked.";
}

bool BlockedWebsiteSettingsState::add(const AddOperation& add) {
    if (!canAdd()) return false;
    const auto result = add(draft_);
    if (const auto* refusal = std::get_if<BlockedDomainRefusal>(&result)) {
        refusal_ = *refusal;
        return false;
    }
    draft_.clear();
    refusal_.reset();
    return true;
}

void BlockedWebsiteSettingsState::reset() {
    setSelectedList(List::apps);
    setDraft({});
    refusal_.reset();
    isHelpPresented_ = false;
}

}  // namespace tarvik
