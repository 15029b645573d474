#pragma once

// Heap bytes in use and their peak, counted by a replacement of the global operator new and
// delete, for the tests and benchmarks that check work on outside text stays within a small
// multiple of the text's size, whatever the text holds. Only a program that links
// tarvik_heap_peak counts (and pays for counting).

#include <cstddef>

namespace tarvik::testing {

// One measurement: from its start, the most heap bytes in use above what was in use then.
class HeapPeak {
public:
    // Starts measuring now; the peak of an earlier measurement is forgotten.
    HeapPeak();
    size_t bytes() const;

private:
    size_t start_;
};

}  // namespace tarvik::testing
