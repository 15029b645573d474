#pragma once

// Whether a copy of the application runs on a data folder, or is still starting there: a copy
// holds the folder's lock from early in its launch, long before its agent socket listens, until
// it ends.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace tarvik::RunningCopy {

// True when a process holds the exclusive flock of the data folder's lock file. Read from the
// kernel's table of locks (/proc/locks), never by trying the lock: a copy starting at that moment
// would find it taken, hand over to nobody and quit. False when the folder or its lock file is
// missing or the table cannot be read.
bool holdsLock(const std::filesystem::path& dataDirectory);

// Whether the table of locks, in the text form of /proc/locks, lists a granted exclusive flock on
// the file `inode` of the file system `device`.
bool listsExclusiveFlock(std::string_view table, dev_t device, ino_t inode);

}  // namespace tarvik::RunningCopy
