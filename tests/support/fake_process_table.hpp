#pragma once

// A process table built by hand, for process trees real processes cannot make.

#include <map>

#include "agents/process_table.hpp"

namespace tarvik::testing {

class FakeProcessTable final : public ProcessTable {
public:
    struct Process {
        int32_t parent = 1;
        std::string executable;
        std::vector<std::string> arguments{};
        std::optional<std::string> workingDirectory{};
        FileNode file{};
        uint64_t startTicks = 100;
    };

    std::map<int32_t, Process> processes;
    // Called at each read of a process's parent, so a test can change the tree mid-walk.
    std::function<void(int32_t pid)> onStat;

    std::optional<ProcessStat> stat(int32_t pid) const override {
        if (onStat) onStat(pid);
        const Process* process = find(pid);
        if (!process) return std::nullopt;
        return ProcessStat{process->parent, process->startTicks};
    }
    std::optional<std::string> executablePath(int32_t pid) const override {
        const Process* process = find(pid);
        return process ? std::optional(process->executable) : std::nullopt;
    }
    std::optional<FileNode> executableFile(int32_t pid) const override {
        const Process* process = find(pid);
        return process ? std::optional(process->file) : std::nullopt;
    }
    std::optional<std::vector<std::string>> arguments(int32_t pid) const override {
        const Process* process = find(pid);
        return process ? std::optional(process->arguments) : std::nullopt;
    }
    std::optional<std::string> workingDirectory(int32_t pid) const override {
        const Process* process = find(pid);
        return process ? process->workingDirectory : std::nullopt;
    }

private:
    const Process* find(int32_t pid) const {
        const auto found = processes.find(pid);
        return found == processes.end() ? nullptr : &found->second;
    }
};

}  // namespace tarvik::testing
