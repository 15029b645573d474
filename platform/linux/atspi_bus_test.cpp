#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/linux/atspi_bus.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

// A bus that takes the connection into its backlog and never says a word.
TEST(AtspiBusTest, ABusThatNeverAnswersTheHandshakeIsNoConnection) {
    testing::TempDataFolder folder;
    const std::string path = (folder.path() / "silent-bus").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    EXPECT_EQ(atspi::privateBus("unix:path=" + path), nullptr);
    ::close(listener);
}

TEST(AtspiBusTest, NoBusAtTheAddressIsNoConnection) {
    testing::TempDataFolder folder;
    EXPECT_EQ(atspi::privateBus("unix:path=" + (folder.path() / "absent").string()), nullptr);
}

}  // namespace
}  // namespace tarvik
