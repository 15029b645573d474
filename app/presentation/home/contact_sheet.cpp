#include "presentation/home/contact_sheet.hpp"

namespace tarvik::ContactSheet {

Texts texts(ContactAskVariant variant, const std::string& appVersion) {
    if (variant == ContactAskVariant::setup) {
        return {true,
                "Hi, I'm Tovan",
                "Tarvik is my passion project, and I'd love to know what you think. Your feedback shapes what I build "
                "next. If something breaks, tell me, and I'll fix it ASAP.",
                "How will you use Tarvik?",
                "For example: client work, study, running a team",
                false,
                false,
                380};
    }
    return {false,
            "Tarvik is updated to " + appVersion,
            "Hi, I'm Tovan. Tarvik is my passion project, and I'd love to know what you think. Your feedback shapes "
            "every update. If anything in Tarvik breaks, tell me, and I'll fix it ASAP.",
            "How is Tarvik working for you?",
            std::nullopt,
            true,
            true,
            420};
}

}  // namespace tarvik::ContactSheet
