#pragma once

// A disk of a test's own that it can fill: a small tmpfs mounted on a private folder, unmounted
// when the object goes. Mounting needs the right to mount (root, as CI runs the tests); where it
// is refused the disk is not mounted and says why, and the test skips.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_data_folder.hpp"

namespace tarvik::testing {

class SmallDisk {
public:
    explicit SmallDisk(uint64_t bytes = 1024 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }
    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return folder_ / name; }

    // Fills the disk with a file of its own until only `bytes` are free (whole pages).
    void leaveFree(uint64_t bytes);
    // The bytes free on the disk now.
    uint64_t freeBytes() const;
    // Every file and folder on the disk, as paths from its top, the filling left out.
    std::vector<std::string> listing() const;

private:
    TempDataFolder folder_;
    bool mounted_ = false;
    std::string whyNot_;
};

}  // namespace tarvik::testing

#define TARVIK_MOUNT_SMALL_DISK(variable, bytes)      \
    ::tarvik::testing::SmallDisk variable(bytes);     \
    if (!variable.mounted()) GTEST_SKIP() << "no small disk for this test: " << variable.whyNot()
