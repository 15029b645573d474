// A Retry-After header's value from fuzz input: a wait above zero or nothing, never a crash.
#include "foundation/retry_after.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view header(reinterpret_cast<const char*>(data), size);
    const std::optional<double> wait = tarvik::RetryAfter::interval(header, tarvik::Date{1'800'000'000});
    if (wait && !(*wait > 0)) std::abort();
    return 0;
}
