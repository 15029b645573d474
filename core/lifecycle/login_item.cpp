#include "lifecycle/login_item.hpp"

namespace tarvik {

CompanionLoginItemStatus companionLoginItemStatus(LoginItemStatus status) {
    switch (status) {
        case LoginItemStatus::enabled: return CompanionLoginItemStatus::enabled;
        case LoginItemStatus::disabled: return CompanionLoginItemStatus::disabled;
        case LoginItemStatus::requiresApproval: return CompanionLoginItemStatus::requiresApproval;
        case LoginItemStatus::notFound: return CompanionLoginItemStatus::notFound;
        case LoginItemStatus::unavailable: break;
    }
    return CompanionLoginItemStatus::unavailable;
}

}  // namespace tarvik
