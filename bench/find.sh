#!/usr/bin/env bash
# spq-cat's filters end to end beside their usual stand-ins, on the small workload (a million JSON
# events, bench/make_workloads small) from the page cache, in one run: -where beside jq's select
# of the same field on the same payloads (one per line), -since/-until beside jq's select of the
# same window, and -grep of a literal beside `grep -a -F` of the queue file itself. Builds nothing:
#
#   cmake --workflow --preset bench && bench/find.sh [build/bench [quick]]
#
# Then the same on a file of about 1 GB, with -tail 20 of a filter beside the whole filtered read.
# Each command runs five times (jq three, for it takes some thirty times as long), in turns; the
# table shows the median wall time, the ratio to the stand-in (how many times faster spq-cat is)
# and spq-cat's peak RSS. Needs jq and /usr/bin/time (package time). The filters' own speed, in
# memory, is bench/find_bench's.
set -euo pipefail
build=${1:-build/bench}
quick=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat_bin=$build/spq-cat
[ -x "$cat_bin" ] || { echo "bench/find.sh: no spq-cat in $build" >&2; exit 1; }
command -v jq > /dev/null || { echo "bench/find.sh: jq not found" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench/find.sh: /usr/bin/time not found (package time)" >&2; exit 1; }

scale=1
if [ "$quick" = quick ]; then scale=0.05; fi

now() { echo "${EPOCHREALTIME/,/.}"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# time_of COMMAND...: one run, its output to a pipe into /dev/null (grep stops at the first match
# when it sees /dev/null itself); its wall seconds in $secs, its peak RSS (KiB) in $rss.
time_of() {
  local t0 t1
  t0=$(now)
  /usr/bin/time -f %M -o "$work/rss" "$@" | cat > /dev/null
  t1=$(now)
  rss=$(tail -n 1 "$work/rss")
  secs=$(echo "$t1 - $t0" | bc -l)
}

rows=()
# compare LABEL RUNS_SPQ RUNS_PEER "SPQ ARGS" PEER COMMAND...: spq-cat with the args over the
# queue file and the peer command, in turns.
compare() {
  local label=$1 spq_args=$2
  shift 2
  local spq_times=() peer_times=() peak=0 i
  for ((i = 1; i <= spq_runs; ++i)); do
    # shellcheck disable=SC2086  # the arguments are words
    time_of "$cat_bin" -format=raw $spq_args "$queue"
    spq_times+=("$secs")
    ((rss > peak)) && peak=$rss
    if ((i <= peer_runs)); then
      time_of "$@"
      peer_times+=("$secs")
    fi
  done
  local spq_s peer_s
  spq_s=$(printf '%s\n' "${spq_times[@]}" | median)
  peer_s=$(printf '%s\n' "${peer_times[@]}" | median)
  rows+=("$(printf '%-44s %9.3f %9.3f %8.1fx %9.1f' "$label" "$spq_s" "$peer_s" \
    "$(echo "$peer_s / $spq_s" | bc -l)" "$(echo "$peak / 1024" | bc -l)")")
}

echo "bench/find.sh: writing the workload" >&2
small=$work/bench.small.x.0.log
"$build/bench/make_workloads" small "$small" --scale "$scale" --jq "$work/small.jsonl" > /dev/null
cat "$small" "$work/small.jsonl" > /dev/null
small_bytes=$(stat -c %s "$small")
queue=$small
spq_runs=5

# Values that a few payloads hold: a profile event's user id, a telemetry reading's sequence
# number (beyond 2^53, where jq's doubles cannot tell it from its neighbours), a ten-second window
# of the log lines' times, and one sensor's name.
echo "bench/find.sh: -where" >&2
peer_runs=3
compare "-where user.id=993499" "-where user.id=993499" \
  jq -c 'select(.user.id == 993499)' "$work/small.jsonl"
compare "-where id=993499 (no payload has it)" "-where id=993499" \
  jq -c 'select(.id == 993499)' "$work/small.jsonl"
compare "-where seq=9007199254741002" "-where seq=9007199254741002" \
  jq -c 'select(.seq == 9007199254741002)' "$work/small.jsonl"
echo "bench/find.sh: -since/-until" >&2
compare "-since/-until, 10 s of RFC 3339 times" \
  "-time-field time -since 2024-03-05T12:00:10Z -until 2024-03-05T12:00:20Z" \
  jq -c 'select(.time >= "2024-03-05T12:00:10Z" and .time < "2024-03-05T12:00:20Z")' \
  "$work/small.jsonl"
echo "bench/find.sh: -grep" >&2
peer_runs=5
compare "-grep sensor-486e35 (grep -a -F on the file)" "-grep sensor-486e35" \
  grep -a -F sensor-486e35 "$small"

small_rows=("${rows[@]}")
rows=()

# The same filters on a file of about 1 GB (the small workload's kind, 4.3 times as many events),
# three spq-cat runs and one of the peer's; and -tail 20 of a common match (the last 20 lie near
# the end) beside the same filter over the whole file: the tail reads the segments from the end.
echo "bench/find.sh: writing the 1 GB file" >&2
big=$work/bench.big.x.0.log
"$build/bench/make_workloads" small "$big" --scale "$(echo "4.3 * $scale" | bc -l)" \
  --jq "$work/big.jsonl" > /dev/null
rm -f "$small" "$work/small.jsonl"
queue=$big
spq_runs=3
peer_runs=1
compare "-where user.id=993499" "-where user.id=993499" \
  jq -c 'select(.user.id == 993499)' "$work/big.jsonl"
compare "-since/-until, 10 s of RFC 3339 times" \
  "-time-field time -since 2024-03-05T12:00:10Z -until 2024-03-05T12:00:20Z" \
  jq -c 'select(.time >= "2024-03-05T12:00:10Z" and .time < "2024-03-05T12:00:20Z")' \
  "$work/big.jsonl"
compare "-grep sensor-486e35 (grep -a -F on the file)" "-grep sensor-486e35" \
  grep -a -F sensor-486e35 "$big"
peer_runs=3
compare "-tail 20 -where level=error (peer: whole read)" "-tail 20 -where level=error" \
  "$cat_bin" -format=raw -where level=error "$big"

echo
echo "spq-cat's filters on $small_bytes bytes of queue file ($scale of the small workload); median seconds"
printf '%-44s %9s %9s %9s %9s\n' "filter" "spq-cat" "peer" "speed-up" "RSS MiB"
printf '%s\n' "${small_rows[@]}"
echo
echo "on $(stat -c %s "$big") bytes of queue file"
printf '%-44s %9s %9s %9s %9s\n' "filter" "spq-cat" "peer" "speed-up" "RSS MiB"
printf '%s\n' "${rows[@]}"
