// Writes a queue file of payloads like the ones queues really carry, for measuring the listing:
//
//   make_workloads KIND PATH [--scale S] [--jq JQ_PATH]
//   make_workloads fixed PATH --count N --size B
//
// KIND is one of
//   small   a million JSON messages of 150 to 300 bytes: structured log lines, telemetry and
//           profile events;
//   medium  twenty thousand JSON messages of about 10 KB: a keyed index object and an array of
//           records;
//   large   twenty JSON payloads of 5 to 10 MiB: record arrays, float matrices, long texts, maps of
//           about 200,000 keys, one payload of exactly the 10 MiB frame limit and, last, one nested
//           5,001 levels deep;
//   raw     a million payloads of about 200 bytes that are not JSON: binary bytes, log lines (some
//           holding line feeds), CSV rows and JSON cut short;
//   fixed   N payloads of exactly B bytes of "x", for measuring a scan whose cost is set by the
//           frames alone (bench/check.sh).
//
// --scale multiplies the number of messages (0.01 for a smoke test, 4 for four times the size; the
// large workload keeps at least one payload of each sort). The output is the same for the same
// arguments on every machine: one fixed seed per kind.
//
// --jq writes the JSON payloads to JQ_PATH as well, one per line, for `jq -S .`; a payload nested
// deeper than jq parses (256 levels) goes to JQ_PATH.deep instead.
//
// On success it prints "MESSAGES FILE_BYTES" to standard output.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "spq/io.h"
#include "testing/queue_file.h"
#include "workload_payloads.h"

namespace {

struct Args {
  std::string kind;
  std::string path;
  double scale = 1;
  std::string jq_path;
  int64_t count = -1;  // fixed only
  int64_t size = -1;   // fixed only
};

bool ParseCount(const char* text, int64_t& count) {
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || value < 0) return false;
  count = value;
  return true;
}

bool ParseArgs(int argc, char** argv, Args& args) {
  if (argc < 3) return false;
  args.kind = argv[1];
  args.path = argv[2];
  for (int i = 3; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) return false;
    if (arg == "--scale") {
      char* end = nullptr;
      args.scale = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(args.scale > 0)) return false;
    } else if (arg == "--jq") {
      args.jq_path = argv[++i];
    } else if (arg == "--count") {
      if (!ParseCount(argv[++i], args.count)) return false;
    } else if (arg == "--size") {
      if (!ParseCount(argv[++i], args.size)) return false;
    } else {
      return false;
    }
  }
  if (args.kind == "fixed") return args.count >= 0 && args.size >= 0;
  return args.count < 0 && args.size < 0 &&
         (args.kind == "small" || args.kind == "medium" || args.kind == "large" ||
          args.kind == "raw");
}

int64_t Scaled(int64_t base, double scale) {
  return std::max<int64_t>(1, std::llround(static_cast<double>(base) * scale));
}

// The payload generator of each kind, and the number of messages at scale 1.
struct Kind {
  int64_t messages;
  uint64_t seed;
  bool json;
};

Kind KindOf(const std::string& name) {
  if (name == "small") return {1000000, 0x51a11, true};
  if (name == "medium") return {20000, 0x3ed1u, true};
  if (name == "large") return {20, 0x1a53e, true};
  if (name == "fixed") return {0, 0, false};
  return {1000000, 0x7a3, false};
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  if (!ParseArgs(argc, argv, args)) {
    std::fprintf(stderr,
                 "usage: %s small|medium|large|raw PATH [--scale S] [--jq JQ_PATH]\n"
                 "       %s fixed PATH --count N --size B\n"
                 "PATH should be named like bench.small.x.0.log\n",
                 argv[0], argv[0]);
    return 2;
  }
  const Kind kind = KindOf(args.kind);
  int64_t messages = args.kind == "fixed" ? args.count : Scaled(kind.messages, args.scale);
  if (args.kind == "large") messages = std::max<int64_t>(messages, bench::kLargeSorts);

  std::ofstream out(args.path, std::ios::binary | std::ios::trunc);
  std::ofstream jq;
  std::ofstream jq_deep;
  if (!args.jq_path.empty() && kind.json) jq.open(args.jq_path, std::ios::binary | std::ios::trunc);

  out << spq_testing::LengthPrefixed(spq_testing::EncodeHeader(
      {.version = 1, .max_count = 1000, .created_time = 1709640000, .outdate_time = 1710244800}));
  bench::Rng rng(kind.seed);
  int64_t file_bytes = static_cast<int64_t>(out.tellp());
  std::string payload;
  for (int64_t i = 0; i < messages; ++i) {
    if (args.kind == "small") {
      payload = bench::SmallMessage(rng, i);
    } else if (args.kind == "medium") {
      payload = bench::MediumMessage(rng, i);
    } else if (args.kind == "large") {
      payload = bench::LargePayload(rng, i, messages);
    } else if (args.kind == "raw") {
      payload = bench::RawPayload(rng, i);
    } else {
      payload.assign(static_cast<size_t>(args.size), 'x');
    }
    if (payload.size() > spq::kMaxMessageSize) {
      std::fprintf(stderr, "make_workloads: message %lld is over the frame limit\n",
                   static_cast<long long>(i + 1));
      return 1;
    }
    const std::string frame = spq_testing::Frame(payload);
    out.write(frame.data(), static_cast<std::streamsize>(frame.size()));
    file_bytes += static_cast<int64_t>(frame.size());
    if (!jq.is_open()) continue;
    std::ofstream* target = &jq;
    if (const int depth = bench::NestingDepth(payload); depth > bench::kJqMaxDepth) {
      std::fprintf(stderr, "make_workloads: message %lld is nested %d levels deep; written to %s\n",
                   static_cast<long long>(i + 1), depth, (args.jq_path + ".deep").c_str());
      if (!jq_deep.is_open()) jq_deep.open(args.jq_path + ".deep", std::ios::binary);
      target = &jq_deep;
    }
    target->write(payload.data(), static_cast<std::streamsize>(payload.size()));
    target->put('\n');
  }
  // A stream never opened stays good, so only the files written are judged.
  out.close();
  if (jq.is_open()) jq.close();
  if (jq_deep.is_open()) jq_deep.close();
  if (!out || !jq || !jq_deep) {
    std::fprintf(stderr, "make_workloads: cannot write %s\n", args.path.c_str());
    return 1;
  }
  std::printf("%lld %lld\n", static_cast<long long>(messages), static_cast<long long>(file_bytes));
  return 0;
}
