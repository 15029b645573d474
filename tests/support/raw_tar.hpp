#pragma once

// Hand-built tar archives for tests of archive readers: any entry type, name, claimed size or
// extended attribute, with no compression, so a test can write what no well-behaved writer
// would.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::testing {

struct RawTarEntry {
    std::string name{};
    std::string data{};
    char type = '0';  // '0' file, '5' folder, '2' symbolic link, '1' hard link
    std::string linkTarget{};
    // The size written in the header when it should differ from the data's.
    std::optional<unsigned long long> claimedSize{};
    // A pax extended attribute ("user.test") before the entry when set.
    bool withExtendedAttribute = false;
};

inline std::string rawTarHeader(const std::string& name, char type, unsigned long long size,
                                const std::string& linkTarget = {}) {
    std::string header(512, '\0');
    std::memcpy(header.data(), name.data(), std::min<size_t>(name.size(), 100));
    std::snprintf(header.data() + 100, 8, "%07o", 0600u);
    std::snprintf(header.data() + 108, 8, "%07o", 0u);
    std::snprintf(header.data() + 116, 8, "%07o", 0u);
    std::snprintf(header.data() + 124, 12, "%011llo", size);
    std::snprintf(header.data() + 136, 12, "%011o", 0u);
    header[156] = type;
    std::memcpy(header.data() + 157, linkTarget.data(), std::min<size_t>(linkTarget.size(), 100));
    std::memcpy(header.data() + 257, "ustar", 6);
    std::memcpy(header.data() + 263, "00", 2);
    std::memset(header.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (const unsigned char byte : header) sum += byte;
    std::snprintf(header.data() + 148, 8, "%06o", sum);
    header[155] = ' ';
    return header;
}

inline std::string rawTarPadded(const std::string& data) {
    std::string padded = data;
    padded.resize((data.size() + 511) / 512 * 512, '\0');
    return padded;
}

inline void writeRawTar(const std::string& path, const std::vector<RawTarEntry>& entries) {
    std::string archive;
    for (const RawTarEntry& entry : entries) {
        if (entry.withExtendedAttribute) {
            const std::string record = "SCHILY.xattr.user.test=value\n";
            // A pax record's length counts its own digits.
            std::string line = std::to_string(record.size() + 3) + " " + record;
            archive += rawTarHeader("PaxHeader/" + entry.name, 'x', line.size());
            archive += rawTarPadded(line);
        }
        archive += rawTarHeader(entry.name, entry.type, entry.claimedSize.value_or(entry.data.size()), entry.linkTarget);
        archive += rawTarPadded(entry.data);
    }
    archive += std::string(1024, '\0');
    std::ofstream(path, std::ios::binary) << archive;
}

}  // namespace tarvik::testing
