// JSON payloads that are small to read but costly to render or to hold, for the tests of the
// pretty-printer's limits.
#ifndef TESTING_HEAVY_PAYLOADS_H_
#define TESTING_HEAVY_PAYLOADS_H_

#include <cstddef>
#include <string>

namespace spq_testing {

// `depth` arrays, one inside the other, around `zeros` zeros: "[[[0,0,0]]]". Every zero is written
// on its own line indented by 2 × depth spaces.
std::string NestedZeros(size_t depth, size_t zeros);

// An array of `chains` arrays, each `depth` arrays deep around a zero. Every bracket is written on
// its own line, indented by twice its level.
std::string NestedChains(size_t chains, size_t depth);

// An array of zeros, "[0,0,...,0]", exactly `size` bytes long (`size` odd, at least 3): about
// size / 2 values, each a node of the value tree.
std::string ZerosArray(size_t size);

}  // namespace spq_testing

#endif  // TESTING_HEAVY_PAYLOADS_H_
