#pragma once

// The bounded list of cited observation ids that rows and tracks carry: no empty id, no id
// twice (canonically equivalent ids are the same id), at most 12, the most recently added last.

#include <cstddef>
#include <string>
#include <vector>

namespace tarvik::ObservationProvenance {

inline constexpr size_t maximumSourceIDs = 12;

// The list without empty and repeated ids (first occurrence kept), then its last 12.
std::vector<std::string> bounded(const std::vector<std::string>& ids);

// The held ids that are not cited again, followed by the newly cited ids (cleaned), then the
// last 12. Empty or repeated ids already held stay.
std::vector<std::string> accumulating(const std::vector<std::string>& newIDs, const std::vector<std::string>& held);

}  // namespace tarvik::ObservationProvenance
