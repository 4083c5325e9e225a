// The filters of spq-cat on their own, over the small workload's payloads held in memory (the
// same generator as bench/make_workloads small): each -where, time window and -grep form as
// payloads and bytes a second, beside the JSON check that every JSON filter ends with. Each
// looks for something that a few payloads hold, so the time is that of passing over the rest.
//
//   find_bench    run the benchmarks (bench/find.sh runs the filters end to end)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/json/field_lookup.h"
#include "platform/time/time_bound.h"
#include "rng.h"
#include "spq/cmd/spq-cat/message_filter.h"
#include "workload_payloads.h"

namespace {

const std::vector<std::string>& Payloads() {
  static const std::vector<std::string> payloads = [] {
    bench::Rng rng(0x51a11);
    std::vector<std::string> all;
    for (int64_t i = 0; i < 100000; ++i) all.push_back(bench::SmallMessage(rng, i));
    return all;
  }();
  return payloads;
}

void Run(benchmark::State& state, spq_cat::FilterOptions options) {
  const std::vector<std::string>& payloads = Payloads();
  platform::Result<spq_cat::MessageFilter> built =
      spq_cat::MessageFilter::Build(options, platform::WallTime{1800000000, 0});
  if (built.err()) {
    state.SkipWithError(std::string(built.err().Message()).c_str());
    return;
  }
  spq_cat::MessageFilter& filter = built.value();
  int64_t bytes = 0;
  int64_t passed = 0;
  for (auto _ : state) {
    for (const std::string& payload : payloads) {
      passed += filter.Matches(payload) ? 1 : 0;
      bytes += static_cast<int64_t>(payload.size());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(payloads.size()));
  state.SetBytesProcessed(bytes);
  state.counters["passed"] =
      benchmark::Counter(static_cast<double>(passed), benchmark::Counter::kAvgIterations);
}

void JsonCheck(benchmark::State& state) {
  const std::vector<std::string>& payloads = Payloads();
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& payload : payloads) {
      benchmark::DoNotOptimize(platform::json::IsJsonPayload(payload));
      bytes += static_cast<int64_t>(payload.size());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(payloads.size()));
  state.SetBytesProcessed(bytes);
}

void WhereTopLevel(benchmark::State& state) { Run(state, {.where = {"seq=9007199254741002"}}); }
void WhereNested(benchmark::State& state) { Run(state, {.where = {"user.id=993499"}}); }
void WhereString(benchmark::State& state) { Run(state, {.where = {"device=sensor-486e35"}}); }
void TimeWindow(benchmark::State& state) {
  Run(state,
      {.since = "2024-03-05T12:00:10Z", .until = "2024-03-05T12:00:20Z", .time_field = "time"});
}
void GrepLiteral(benchmark::State& state) { Run(state, {.grep = {"sensor-486e35"}}); }
void GrepExpression(benchmark::State& state) {
  Run(state, {.grep = {"\"seq\": ?9007199254741002[,}]"}});
}
void GrepCaseless(benchmark::State& state) { Run(state, {.grep = {"(?i)SENSOR-486E35"}}); }

BENCHMARK(JsonCheck);
BENCHMARK(WhereTopLevel);
BENCHMARK(WhereNested);
BENCHMARK(WhereString);
BENCHMARK(TimeWindow);
BENCHMARK(GrepLiteral);
BENCHMARK(GrepExpression);
BENCHMARK(GrepCaseless);

}  // namespace

BENCHMARK_MAIN();
