// Payload generators for the listing's benchmark workloads: seeded, so the same calls give the
// same bytes on every machine.
#ifndef BENCH_WORKLOAD_PAYLOADS_H_
#define BENCH_WORKLOAD_PAYLOADS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "rng.h"

namespace bench {

// A JSON message of 150 to 300 bytes: a structured log line, a telemetry reading or a profile
// event. `i` is the message's index in the file (times and sequence numbers grow with it).
std::string SmallMessage(Rng& rng, int64_t i);

// A JSON message of about 10 KB: a keyed index object beside an array of records.
std::string MediumMessage(Rng& rng, int64_t i);

// Payload `i` of `count` large ones (5 to 10 MiB): the sorts take turns, except that the next to
// last payload is exactly the frame limit (spq::kMaxMessageSize) long and the last is nested
// kDeepLevels deep.
inline constexpr int kLargeSorts = 6;  // records, matrix, text, map, the limit and the deep one
inline constexpr int kDeepLevels = 5001;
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
