#pragma once

// Backup errors in test failure messages by their sentence.

#include <ostream>

#include "backup/backup_manifest.hpp"

namespace tarvik {

inline void PrintTo(const BackupFileError& error, std::ostream* out) { *out << error.what(); }

}  // namespace tarvik
