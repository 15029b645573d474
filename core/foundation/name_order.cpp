#include "foundation/name_order.hpp"

#include <unicode/locid.h>

#include "foundation/text.hpp"

namespace tarvik {

NameOrder::NameOrder() {
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        collator_.reset();
        return;
    }
    collator_->setStrength(icu::Collator::SECONDARY);
    collator_->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
}

NameOrder::~NameOrder() = default;

bool NameOrder::less(const std::string& a, const std::string& b) const {
    if (collator_) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result = collator_->compareUTF8(a, b, status);
        if (U_SUCCESS(status)) return result == UCOL_LESS;
    }
    return text::caseFolded(a) < text::caseFolded(b);
}

}  // namespace tarvik
