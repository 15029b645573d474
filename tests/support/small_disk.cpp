#include "support/small_disk.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tarvik::testing {

namespace {

constexpr const char* fillingName = ".filling";

}  // namespace

SmallDisk::SmallDisk(uint64_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        whyNot_ = std::string("mounting a tmpfs was refused: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
}

void SmallDisk::leaveFree(uint64_t bytes) {
    const std::filesystem::path filling = folder_ / fillingName;
    const int descriptor = ::open(filling.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) throw std::runtime_error("cannot make the filling: " + std::string(std::strerror(errno)));
    const std::string block(64 * 1024, '\0');
    off_t size = 0;
    for (;;) {
        const ssize_t written = ::write(descriptor, block.data(), block.size());
        if (written <= 0) break;
        size += written;
    }
    const off_t kept = std::max<off_t>(0, size - static_cast<off_t>(bytes));
    const int truncated = ::ftruncate(descriptor, kept);
    ::close(descriptor);
    if (truncated != 0) throw std::runtime_error("cannot cut the filling: " + std::string(std::strerror(errno)));
}

uint64_t SmallDisk::freeBytes() const {
    struct statvfs info {};
    if (::statvfs(folder_.path().c_str(), &info) != 0) return 0;
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

std::vector<std::string> SmallDisk::listing() const {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path())) {
        const std::string name = std::filesystem::relative(entry.path(), folder_.path()).string();
        if (name != fillingName) entries.push_back(name);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace tarvik::testing
