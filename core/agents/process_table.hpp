#pragma once

// What caller identification reads of other processes. The real table reads /proc; tests use a
// fake (tests/support) to build process trees that real processes cannot.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/process_start.hpp"

namespace tarvik {

// A file by device and inode.
struct FileNode {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileNode&) const = default;
};

class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // Parent and start; absent when the process is gone.
    virtual std::optional<ProcessStat> stat(int32_t pid) const = 0;
    // The executable's path as the kernel reports it (ending in " (deleted)" when the file was
    // removed or replaced since the process started).
    virtual std::optional<std::string> executablePath(int32_t pid) const = 0;
    // The executable file the process runs, even when its path is gone.
    virtual std::optional<FileNode> executableFile(int32_t pid) const = 0;
    // The process's arguments, argument 0 first.
    virtual std::optional<std::vector<std::string>> arguments(int32_t pid) const = 0;
    virtual std::optional<std::string> workingDirectory(int32_t pid) const = 0;
};

// A /proc command line: arguments each ended by a NUL byte (the last one may lack it).
std::vector<std::string> commandLineArguments(std::string_view block);

// The table of this machine's /proc.
class ProcfsProcessTable final : public ProcessTable {
public:
    std::optional<ProcessStat> stat(int32_t pid) const override;
    std::optional<std::string> executablePath(int32_t pid) const override;
    std::optional<FileNode> executableFile(int32_t pid) const override;
    std::optional<std::vector<std::string>> arguments(int32_t pid) const override;
    std::optional<std::string> workingDirectory(int32_t pid) const override;
};

// The identity of the file at a path (links followed); absent when it cannot be read.
std::optional<FileNode> fileNode(const std::string& path);

}  // namespace tarvik
