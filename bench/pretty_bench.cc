// Pretty-printer throughput on two generated workloads: many small objects (about 200 bytes each)
// and a few multi-MiB payloads. The workloads are deterministic, so figures from different builds
// and from bench/compare_jq.sh (which writes them out with --write_workloads=DIR) are comparable.
//
//   pretty_bench                          run the benchmarks
//   pretty_bench --write_workloads=DIR    write small.jsonl, large.jsonl and large-N.json to DIR
//   pretty_bench --stream=FILE            render each line of FILE as a payload, best of 5 runs
//   pretty_bench --memory=FILE            render FILE as one payload and report the bytes held
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rng.h"
#include "spq/cmd/spq-dump/pretty.h"

namespace {

using bench::Rng;

const char* const kWords[] = {"alpha",   "beta", "gamma", "delta",  "epsilon", "zeta",   "eta",
                              "theta",   "iota", "kappa", "lambda", "mu",      "nu",     "xi",
                              "omicron", "pi",   "rho",   "sigma",  "tau",     "upsilon"};
const char* const kNotes[] = {"ok",
                              "needs review <urgent> & follow-up",
                              "caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
                              "e",
                              "line one\\nline two\\ttabbed",
                              "quote \\\"here\\\" and \\\\ there",
                              "\\u00e9t\\u00e9 \\ud83d\\ude00"};

const char* Word(Rng& rng) { return kWords[rng.Below(std::size(kWords))]; }

std::string Decimal(Rng& rng) {
  const uint64_t cents = rng.Below(10000000);
  std::string s = std::to_string(cents / 100) + ".";
  s += static_cast<char>('0' + cents / 10 % 10);
  s += static_cast<char>('0' + cents % 10);
  return s;
}

// A double with all its digits, the costly case for both reading and writing.
std::string LongFraction(Rng& rng) {
  char buf[32];
  const double value = static_cast<double>(rng.Next() >> 11) / 9007199254740992.0;
  std::snprintf(buf, sizeof buf, "%.17g", value);
  return buf;
}

// An order-like object of about 200 bytes, its members in one of several orders.
std::string SmallObject(Rng& rng) {
  const uint64_t n = rng.Below(1000000);
  std::vector<std::string> members = {
      "\"id\":" + std::to_string(rng.Below(1000000000)),
      "\"kind\":\"" + std::string(Word(rng)) + "\"",
      "\"user\":{\"name\":\"user_" + std::to_string(n) + "\",\"email\":\"user" + std::to_string(n) +
          "@example.com\",\"age\":" + std::to_string(18 + rng.Below(70)) + "}",
      "\"price\":" + Decimal(rng),
      "\"ratio\":" + LongFraction(rng),
      "\"tags\":[\"" + std::string(Word(rng)) + "\",\"" + Word(rng) + "\"]",
      "\"active\":" + std::string(rng.Below(2) ? "true" : "false"),
      "\"note\":" + (rng.Below(3) ? "\"" + std::string(kNotes[rng.Below(std::size(kNotes))]) + "\""
                                  : std::string("null")),
      "\"ts\":" + std::to_string(1700000000 + rng.Below(100000000)),
  };
  for (size_t i = members.size() - 1; i > 0; --i) std::swap(members[i], members[rng.Below(i + 1)]);
  std::string s = "{";
  for (size_t i = 0; i < members.size(); ++i) s += (i ? "," : "") + members[i];
  return s + "}";
}

constexpr size_t kLargeSize = 4 << 20;

// An array of small objects.
std::string Records(Rng& rng) {
  std::string s = "[";
  while (s.size() < kLargeSize) s += (s.size() > 1 ? "," : "") + SmallObject(rng);
  return s + "]";
}

// Rows of numbers in assorted notations.
std::string Numbers(Rng& rng) {
  std::string s = "{\"series\":[";
  while (s.size() < kLargeSize) {
    if (s.back() != '[') s += ",";
    s += "[" + std::to_string(rng.Below(100000)) + "," + Decimal(rng) + "," + LongFraction(rng) +
         ",-" + std::to_string(rng.Below(1000)) + "e-" + std::to_string(rng.Below(20)) + "]";
  }
  return s + "]}";
}

// Documents with long strings: mostly ASCII words, some non-ASCII text and escapes.
std::string Text(Rng& rng) {
  std::string s = "{\"docs\":[";
  while (s.size() < kLargeSize) {
    if (s.back() != '[') s += ",";
    s += "{\"title\":\"" + std::string(Word(rng)) + " " + Word(rng) + "\",\"body\":\"";
    const size_t words = 200 + rng.Below(800);
    for (size_t i = 0; i < words; ++i) {
      s += i % 97 == 50 ? kNotes[rng.Below(std::size(kNotes))] : Word(rng);
      s += ' ';
    }
    s += "\",\"lang\":\"en\"}";
  }
  return s + "]}";
}

struct Workloads {
  std::vector<std::string> small;
  std::vector<std::string> large;
};

Workloads MakeWorkloads() {
  Workloads w;
  Rng rng(0x5eed);
  for (int i = 0; i < 10000; ++i) w.small.push_back(SmallObject(rng));
  w.large.push_back(Records(rng));
  w.large.push_back(Numbers(rng));
  w.large.push_back(Text(rng));
  return w;
}

const Workloads& GetWorkloads() {
  static const Workloads w = MakeWorkloads();
  return w;
}

size_t TotalBytes(const std::vector<std::string>& payloads) {
  size_t n = 0;
  for (const std::string& p : payloads) n += p.size();
  return n;
}

void Report(benchmark::State& state, const std::vector<std::string>& payloads) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes(payloads)));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * payloads.size()));
}

void Render(benchmark::State& state, spq_dump::PrettyPrinter& printer, std::string_view payload) {
  const std::optional<std::string_view> text = printer.Render(payload);
  if (!text) state.SkipWithError("payload did not qualify");
  benchmark::DoNotOptimize(text);
}

// The listing's hot path: one printer, with its value tree and text buffer, for every message.
void RunReused(benchmark::State& state, const std::vector<std::string>& payloads) {
  spq_dump::PrettyPrinter printer;
  for (auto _ : state) {
    for (const std::string& p : payloads) Render(state, printer, p);
  }
  Report(state, payloads);
}

// A printer per message: the tree and the text buffer are built afresh each time.
void RunFreshPrinter(benchmark::State& state, const std::vector<std::string>& payloads) {
  for (auto _ : state) {
    for (const std::string& p : payloads) {
      spq_dump::PrettyPrinter printer;
      Render(state, printer, p);
    }
  }
  Report(state, payloads);
}

void BM_SmallObjects(benchmark::State& state) { RunReused(state, GetWorkloads().small); }
void BM_SmallObjectsFreshPrinter(benchmark::State& state) {
  RunFreshPrinter(state, GetWorkloads().small);
}
void BM_LargePayloads(benchmark::State& state) { RunReused(state, GetWorkloads().large); }
void BM_LargePayloadsFreshPrinter(benchmark::State& state) {
  RunFreshPrinter(state, GetWorkloads().large);
}
void BM_LargePayload(benchmark::State& state) {
  RunReused(state, {GetWorkloads().large[static_cast<size_t>(state.range(0))]});
}

BENCHMARK(BM_SmallObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallObjectsFreshPrinter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePayloads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePayloadsFreshPrinter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePayload)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

bool WriteFile(const std::string& path, std::string_view data) {
  std::ofstream f(path, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(f);
}

// Newline-separated streams for the jq comparison, and each large payload on its own.
int WriteWorkloads(const std::string& dir) {
  const Workloads& w = GetWorkloads();
  std::string small;
  for (const std::string& p : w.small) small += p + "\n";
  std::string large;
  for (const std::string& p : w.large) large += p + "\n";
  bool ok = WriteFile(dir + "/small.jsonl", small) && WriteFile(dir + "/large.jsonl", large);
  for (size_t i = 0; i < w.large.size(); ++i) {
    ok = ok && WriteFile(dir + "/large-" + std::to_string(i) + ".json", w.large[i]);
  }
  if (!ok) std::fprintf(stderr, "cannot write the workloads to %s\n", dir.c_str());
  return ok ? 0 : 1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  std::string data(static_cast<size_t>(std::max<std::streamoff>(f.tellg(), 0)), '\0');
  f.seekg(0);
  f.read(data.data(), static_cast<std::streamsize>(data.size()));
  return data;
}

// Renders every line of a file the way the listing renders payloads, with the same figures as
// bench/compare_jq.sh takes for jq: the best of five runs over the whole file.
int Stream(const std::string& path) {
  const std::string data = ReadFile(path);
  std::vector<std::string_view> lines;
  for (size_t start = 0; start < data.size();) {
    const size_t end = std::min(data.find('\n', start), data.size());
    lines.push_back(std::string_view(data).substr(start, end - start));
    start = end + 1;
  }
  spq_dump::PrettyPrinter printer;
  double best = 1e300;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    for (std::string_view line : lines) {
      if (!printer.Render(line)) {
        std::fprintf(stderr, "a line of %s does not qualify\n", path.c_str());
        return 1;
      }
    }
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("%.1f MiB/s %.0f messages/s\n", static_cast<double>(data.size()) / best / (1 << 20),
              static_cast<double>(lines.size()) / best);
  return 0;
}

// Renders one payload with fresh storage and prints what each part holds.
int MeasureMemory(const std::string& path) {
  const std::string payload = ReadFile(path);
  spq_dump::PrettyPrinter printer;
  const std::optional<std::string_view> text = printer.Render(payload);
  if (!text) {
    std::fprintf(stderr, "%s does not qualify\n", path.c_str());
    return 1;
  }
  const spq_dump::PrettyPrinter::MemoryUse held = printer.MemoryUsage();
  const double mib = 1 << 20;
  std::printf("payload %.2f MiB, text %.2f MiB (capacity %.2f), tree %.2f MiB (%.2fx payload)\n",
              static_cast<double>(payload.size()) / mib, static_cast<double>(text->size()) / mib,
              static_cast<double>(held.text) / mib, static_cast<double>(held.tree) / mib,
              static_cast<double>(held.tree) / static_cast<double>(payload.size()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--write_workloads=")) {
      return WriteWorkloads(std::string(arg.substr(arg.find('=') + 1)));
    }
    if (arg.starts_with("--memory=")) return MeasureMemory(std::string(arg.substr(9)));
    if (arg.starts_with("--stream=")) return Stream(std::string(arg.substr(9)));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
