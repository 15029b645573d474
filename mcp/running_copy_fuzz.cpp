// The kernel's table of locks, as tarvik-mcp reads /proc/locks to tell whether the application
// holds its data folder, from fuzz input: any table is read without a crash, and a granted
// exclusive flock of the lock file is found whatever lines stand before it.
#include <sys/sysmacros.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mcp/running_copy.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarvik;
    const std::string table(reinterpret_cast<const char*>(data), size);
    (void)RunningCopy::listsExclusiveFlock(table, makedev(8, 1), 1234);
    (void)RunningCopy::listsExclusiveFlock(table, makedev(0, 0x2f), 77);
    const std::string held = table + "\n9: FLOCK  ADVISORY  WRITE 4242 fd:03:987654 0 EOF\n";
    if (!RunningCopy::listsExclusiveFlock(held, makedev(0xfd, 3), 987654)) std::abort();
    return 0;
}
