#include "lifecycle/data_folder_lock.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "lifecycle/start_failure_recovery.hpp"
#include "support/small_disk.hpp"
#include "support/temp_data_folder.hpp"

namespace tarvik {
namespace {

using testing::TempDataFolder;
namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::unique_ptr<DataFolderLock> acquired(DataFolderLock::Outcome outcome) {
    auto* lock = std::get_if<std::unique_ptr<DataFolderLock>>(&outcome);
    return lock ? std::move(*lock) : nullptr;
}

TEST(DataFolderLockTest, FirstCopyCreatesTheFolderAndAPrivateLockFileWithItsID) {
    TempDataFolder temp;
    const fs::path folder = temp / "parent" / "Tarvik";
    std::unique_ptr<DataFolderLock> lock = acquired(DataFolderLock::acquire(folder, 4242));
    ASSERT_TRUE(lock);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(lock->lockFile(), temp / "parent" / "Tarvik.lock");
    EXPECT_EQ(contents(lock->lockFile()), "4242\n");
    struct stat status {};
    ASSERT_EQ(::stat(lock->lockFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600);
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700);
}

TEST(DataFolderLockTest, StaleFileIsRewrittenAndAHeldLockKeepsASecondCopyOut) {
    TempDataFolder temp;
    const fs::path folder = temp / "Tarvik";
    fs::create_directories(folder);
    std::ofstream(temp / "Tarvik.lock") << "99999999 left by a crash and longer than the id\n";
    std::unique_ptr<DataFolderLock> first = acquired(DataFolderLock::acquire(folder, 17));
    ASSERT_TRUE(first);
    EXPECT_EQ(contents(first->lockFile()), "17\n");

    // flock belongs to the open file description, so a second open in this process conflicts.
    DataFolderLock::Outcome second = DataFolderLock::acquire(folder, 18);
    ASSERT_TRUE(std::holds_alternative<DataFolderLock::HeldByOtherCopy>(second));
    EXPECT_EQ(std::get<DataFolderLock::HeldByOtherCopy>(second).processID, 17);
    EXPECT_EQ(contents(first->lockFile()), "17\n") << "the second copy touches nothing";

    first.reset();
    EXPECT_TRUE(acquired(DataFolderLock::acquire(folder, 19))) << "the lock ends with its holder";
}

TEST(DataFolderLockTest, OneFolderReachedThroughLinksHasOneLock) {
    TempDataFolder temp;
    fs::create_directories(temp / "real" / "Tarvik");
    fs::create_directory_symlink(temp / "real", temp / "linked-parent");
    fs::create_directory_symlink(temp / "real" / "Tarvik", temp / "linked-folder");
    std::unique_ptr<DataFolderLock> first = acquired(DataFolderLock::acquire(temp / "real" / "Tarvik", 1));
    ASSERT_TRUE(first);
    for (const fs::path& other : {temp / "linked-parent" / "Tarvik", temp / "linked-folder",
                                  temp / "real" / "." / "Tarvik"}) {
        SCOPED_TRACE(other.string());
        EXPECT_EQ(DataFolderLock::canonicalPath(other), first->canonicalDataFolder());
        EXPECT_TRUE(std::holds_alternative<DataFolderLock::HeldByOtherCopy>(DataFolderLock::acquire(other, 2)));
    }
    EXPECT_FALSE(fs::exists(temp / "linked-folder.lock"));
}

TEST(DataFolderLockTest, ALockPathThatIsALinkOrNotAFileIsRefusedUntouched) {
    TempDataFolder temp;
    fs::create_directories(temp / "Tarvik");
    std::ofstream(temp / "someone-elses-file") << "keep me\n";
    fs::create_symlink(temp / "someone-elses-file", temp / "Tarvik.lock");
    try {
        (void)DataFolderLock::acquire(temp / "Tarvik", 5);
        FAIL() << "a link was followed";
    } catch (const DataFolderLockError& error) {
        EXPECT_EQ(error.kind(), DataFolderLockError::Kind::openFailed);
        EXPECT_EQ(std::string(error.what()), DataFolderLockError::description(ELOOP));
    }
    EXPECT_EQ(contents(temp / "someone-elses-file"), "keep me\n");

    fs::create_directories(temp / "Other");
    fs::create_directory(temp / "Other.lock");
    EXPECT_THROW((void)DataFolderLock::acquire(temp / "Other", 5), DataFolderLockError);

    // A file that belongs to another user, which only root may make, and which root could write.
    if (::geteuid() == 0) {
        fs::create_directories(temp / "Shared");
        std::ofstream(temp / "Shared.lock") << "keep me\n";
        ASSERT_EQ(::chown((temp / "Shared.lock").c_str(), 65534, 65534), 0);
        try {
            (void)DataFolderLock::acquire(temp / "Shared", 5);
            ADD_FAILURE() << "another user's file was taken";
        } catch (const DataFolderLockError& error) {
            EXPECT_EQ(error.kind(), DataFolderLockError::Kind::openFailed);
            EXPECT_EQ(std::string(error.what()), DataFolderLockError::description(EPERM));
        }
        EXPECT_EQ(contents(temp / "Shared.lock"), "keep me\n");
    }
}

TEST(DataFolderLockTest, AnUnwritableParentFailsToOpenWithTheSystemsMessage) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    TempDataFolder temp;
    fs::create_directories(temp / "locked" / "Tarvik");
    fs::permissions(temp / "locked", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    try {
        (void)DataFolderLock::acquire(temp / "locked" / "Tarvik", 5);
        ADD_FAILURE() << "the lock file was made";
    } catch (const DataFolderLockError& error) {
        EXPECT_EQ(error.kind(), DataFolderLockError::Kind::openFailed);
        EXPECT_EQ(std::string(error.what()), "Tarvik couldn't lock its data folder: Permission denied.");
    }
    fs::permissions(temp / "locked", fs::perms::owner_all, fs::perm_options::replace);
}

// On a full disk the id cannot be written: the launch takes away the lock file and any folders it
// made, so the disk holds what it held. A lock file left by an earlier run is written over in
// place and still takes the lock.
TEST(DataFolderLockTest, AFullDiskLeavesTheDiskAsItFoundIt) {
    TARVIK_MOUNT_SMALL_DISK(disk, 256 * 1024);
    fs::create_directories(disk / "Tarvik");
    fs::create_directories(disk / "Earlier");
    std::ofstream(disk / "Earlier.lock") << "12345\n";
    disk.leaveFree(0);
    const std::vector<std::string> before = disk.listing();
    for (const fs::path& folder : {disk / "Tarvik", disk / "parent" / "Tarvik"}) {
        SCOPED_TRACE(folder.string());
        try {
            (void)DataFolderLock::acquire(folder, 4242);
            ADD_FAILURE() << "the lock was taken on a full disk";
        } catch (const DataFolderLockError& error) {
            EXPECT_EQ(error, DataFolderLockError(DataFolderLockError::Kind::writeFailed, ENOSPC));
            EXPECT_TRUE(StartFailureRecovery::isDiskFull(error));
        }
        EXPECT_EQ(disk.listing(), before);
    }
    std::unique_ptr<DataFolderLock> earlier = acquired(DataFolderLock::acquire(disk / "Earlier", 77));
    ASSERT_TRUE(earlier);
    EXPECT_EQ(contents(earlier->lockFile()), "77\n");
}

TEST(DataFolderLockTest, ProcessIDsAreReadStrictly) {
    const struct {
        std::string_view bytes;
        std::optional<int32_t> expected;
    } cases[] = {
        {"123\n", 123},        {"  +77 \r\n", 77},  {"-5", -5},          {"", std::nullopt},
        {"\n", std::nullopt},  {"12a", std::nullopt}, {"2147483648", std::nullopt}, {"+-3", std::nullopt},
        {"1 2", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(DataFolderLock::parseProcessID(entry.bytes), entry.expected) << entry.bytes;
    }
}

}  // namespace
}  // namespace tarvik
