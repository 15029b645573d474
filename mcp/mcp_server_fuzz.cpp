// tarvik-mcp's standard input as a client could write it: cut into lines, each filtered and
// answered; tool calls find no application.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "mcp/mcp_server.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    static const tarvik::AppConnection connection("/nonexistent/tarvik-fuzz.mcp.sock", 1);
    static tarvik::TarvikOpener opener(std::nullopt, {}, connection);
    const int input = ::memfd_create("input", MFD_CLOEXEC);
    if (input < 0) return 0;
    for (size_t written = 0; written < size;) {
        const ssize_t count = ::write(input, data + written, size - written);
        if (count <= 0) break;
        written += static_cast<size_t>(count);
    }
    ::lseek(input, 0, SEEK_SET);
    {
        tarvik::McpServer server(connection, opener, "fuzz");
        server.run(input, output);
    }
    ::close(input);
    return 0;
}
