// Payload generators for the listing's benchmark workloads: seeded, so the same calls give the
// same bytes on every machine.
#ifndef BENCH_WORKLOAD_PAYLOADS_H_
#define BENCH_WORKLOAD_PAYLOADS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace bench {

// xorshift64*: small, fast and the same everywhere.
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

// A JSON message of 150 to 300 bytes: a structured log line, a telemetry reading or a profile
// event. `i` is the message's index in the file (times and sequence numbers grow with it).
std::string SmallMessage(Rng& rng, int64_t i);

// A JSON message of about 10 KB: a keyed index object beside an array of records.
std::string MediumMessage(Rng& rng, int64_t i);

// Payload `i` of `count` large ones (5 to 10 MiB): the sorts take turns, except that the next to
// last payload is exactly the frame limit long and the last is nested kDeepLevels deep.
inline constexpr int kLargeSorts = 6;  // records, matrix, text, map, the limit and the deep one
inline constexpr int kDeepLevels = 5001;
inline constexpr int64_t kFrameLimit = 10485760;
std::string LargePayload(Rng& rng, int64_t i, int64_t count);

// About 200 bytes that are not JSON: binary, a log line (some with line feeds), CSV rows, or a
// JSON message cut short.
std::string RawPayload(Rng& rng, int64_t i);

// The deepest nesting of arrays and objects in JSON text (strings skipped).
int NestingDepth(std::string_view json);

// The deepest nesting that `jq` 1.6 parses.
inline constexpr int kJqMaxDepth = 256;

}  // namespace bench

#endif  // BENCH_WORKLOAD_PAYLOADS_H_
