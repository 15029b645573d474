#pragma once

// Ordering names as a person reads a list: letters ignoring case and accents, numbers inside
// names by value (App 2 before App 10). One per thread: ICU collators are not safe to share.

#include <memory>
#include <string>

#include <unicode/coll.h>

namespace tarvik {

class NameOrder {
public:
    NameOrder();
    ~NameOrder();
    NameOrder(const NameOrder&) = delete;
    NameOrder& operator=(const NameOrder&) = delete;

    // Falls back to comparing case-folded text when no collator could be made.
    bool less(const std::string& a, const std::string& b) const;

private:
    std::unique_ptr<icu::Collator> collator_;
};

}  // namespace tarvik
