#pragma once

// Looking inside a caught error without rethrowing it to the caller.

#include <exception>

namespace tarvik {

// The error `error` holds when it is an E (or derives from one), else null. The object lives as
// long as `error` holds it.
template <class E>
const E* thrownAs(const std::exception_ptr& error) {
    if (!error) return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const E& thrown) {
        return &thrown;
    } catch (...) {
        return nullptr;
    }
}

}  // namespace tarvik
