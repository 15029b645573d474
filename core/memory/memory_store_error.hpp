#pragma once

#include <filesystem>
#include <string>

#include "foundation/error.hpp"

namespace tarvik {

// The memory store's errors. what() is the person-readable sentence naming the local memory.
// Two errors are equal when their case and payload are equal.
class MemoryStoreError : public Error {
public:
    enum class Case {
        invalidMessageRole,
        invalidMessageID,
        invalidMessageThreadLinks,
        invalidMemoryKind,
        invalidMemoryID,
        invalidMemoryEvidence,
        invalidActivityEventKind,
        observationChainBroken,
        invalidObservationSourceMetadata,
        invalidAccount,
        cannotOpen,
        resetInProgress,
        staleDeliveryGeneration,
        newerDatabase,
        diskFull,
    };

    static MemoryStoreError invalidMessageRole(std::string role) { return {Case::invalidMessageRole, std::move(role)}; }
    static MemoryStoreError invalidMessageID(std::string id) { return {Case::invalidMessageID, std::move(id)}; }
    static MemoryStoreError invalidMessageThreadLinks(std::string links) {
        return {Case::invalidMessageThreadLinks, std::move(links)};
    }
    static MemoryStoreError invalidMemoryKind(std::string kind) { return {Case::invalidMemoryKind, std::move(kind)}; }
    static MemoryStoreError invalidMemoryID(std::string id) { return {Case::invalidMemoryID, std::move(id)}; }
    static MemoryStoreError invalidMemoryEvidence(std::string detail) {
        return {Case::invalidMemoryEvidence, std::move(detail)};
    }
    static MemoryStoreError invalidActivityEventKind(std::string kind) {
        return {Case::invalidActivityEventKind, std::move(kind)};
    }
    static MemoryStoreError observationChainBroken(std::string captureID) {
        return {Case::observationChainBroken, std::move(captureID)};
    }
    static MemoryStoreError invalidObservationSourceMetadata(std::string captureID) {
        return {Case::invalidObservationSourceMetadata, std::move(captureID)};
    }
    static MemoryStoreError invalidAccount(std::string account) { return {Case::invalidAccount, std::move(account)}; }
    static MemoryStoreError cannotOpen(std::string reason) { return {Case::cannotOpen, std::move(reason)}; }
    static MemoryStoreError resetInProgress() { return {Case::resetInProgress, {}}; }
    static MemoryStoreError staleDeliveryGeneration() { return {Case::staleDeliveryGeneration, {}}; }
    static MemoryStoreError newerDatabase() { return {Case::newerDatabase, {}}; }
    // `available`: the free space left on the disk, as the person reads a size ("12 KB"); empty
    // when unknown.
    static MemoryStoreError diskFull(std::string available) { return {Case::diskFull, std::move(available)}; }
    // diskFull with the space free now on the disk that holds `folder` (or its nearest existing
    // parent, for a folder not made yet).
    static MemoryStoreError diskFullAt(const std::filesystem::path& folder);

    Case kind() const { return kind_; }
    // The case's value: a text, a capture id, the reason of cannotOpen or the free space of
    // diskFull; empty for the others.
    const std::string& payload() const { return payload_; }

    bool operator==(const MemoryStoreError& other) const {
        return kind_ == other.kind_ && payload_ == other.payload_;
    }

private:
    MemoryStoreError(Case kind, std::string payload);

    Case kind_;
    std::string payload_;
};

}  // namespace tarvik
