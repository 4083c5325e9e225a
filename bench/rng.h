// The benchmarks' random numbers: seeded, so the same seed gives the same workload on every
// machine and figures from different builds compare.
#ifndef BENCH_RNG_H_
#define BENCH_RNG_H_

#include <cstdint>

namespace bench {

// xorshift64*: small, fast and the same everywhere. A zero state would stay zero, so the low bit
// of the seed is set (an odd seed is taken as it is).
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed | 1) {}
  uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  // Uniform in [0, n).
  uint64_t Below(uint64_t n) { return Next() % n; }
  // Uniform in [lo, hi].
  uint64_t Between(uint64_t lo, uint64_t hi) { return lo + Below(hi - lo + 1); }
  // True `percent` times in a hundred.
  bool Chance(int percent) { return Below(100) < static_cast<uint64_t>(percent); }
  // Uniform in [0, 1), with all 53 bits of a double's significand.
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }

 private:
  uint64_t state_;
};

}  // namespace bench

#endif  // BENCH_RNG_H_
