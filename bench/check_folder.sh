#!/usr/bin/env bash
# Measures spq-check over a whole folder: 2,000 queue files of small frames (about 2 GB in all, in
# 20 queues of 100 segments) from the page cache, checked on 1 thread, on 8 and on every usable
# core, beside cat reading the same files, alone and as 8 cats side by side (each an eighth of the
# files: how fast this machine's page cache gives up bytes to 8 readers, the ceiling of -j 8). Medians of three runs of each, taken in turns, in MB/s
# (10^6 bytes), with each command's peak RSS. Builds nothing:
#
#   cmake --workflow --preset bench && bench/check_folder.sh [build/bench [quick]]
#
# The folder is written under TMPDIR (or /tmp) and removed afterwards; quick makes 200 files of
# about 0.2 GB. bench/run calls it after check.sh.
set -euo pipefail
build=${1:-build/bench}
files=2000
file_bytes=1000000
if [ "${2:-}" = quick ]; then files=200; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)

now() { echo "${EPOCHREALTIME/,/.}"; }
median() { sort -g | sed -n 3p; }

# Runs "$@" with stdout to /dev/null; prints its wall seconds and peak RSS in KiB.
timed() {
  local t0 t1
  t0=$(now)
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null
  t1=$(now)
  echo "$(echo "$t1 - $t0" | bc -l) $(cat "$work/rss")"
}

folder() { # payload_bytes: writes the folder of $files files for that frame size
  local size=$1 dir=$work/q
  rm -rf "$dir"
  mkdir -p "$dir"
  local count=$((file_bytes / (size + 6)))
  "$build/bench/make_workloads" fixed "$work/one.log" --count "$count" --size "$size" >/dev/null
  local i
  for ((i = 0; i < files; i++)); do
    cp "$work/one.log" "$dir/bench.q$((i / 100)).m.$(printf %06d $((i % 100))).log"
  done
  rm -f "$work/one.log"
  cat "$dir"/* >/dev/null # into the page cache
}

row() { # label payload_bytes
  local label=$1 size=$2 dir=$work/q
  folder "$size"
  local bytes
  bytes=$(du -sb "$dir" | cut -f1)
  "$build/spq-check" -j 1 "$dir" >/dev/null || { echo "spq-check found a fault" >&2; exit 1; }
  declare -A secs rss
  local name
  local -a names=(cat cat8 j1 j8 jall)
  for name in "${names[@]}"; do secs[$name]=""; rss[$name]=0; done
  for _ in 1 2 3 4 5; do
    for name in "${names[@]}"; do
      local out
      case $name in
        cat) out=$(timed sh -c 'cat "$0"/*' "$dir") ;;
        cat8) out=$(timed sh -c 'find "$0" -type f | xargs -P 8 -n "$1" cat' "$dir" $((files / 8))) ;;
        j1) out=$(timed "$build/spq-check" -j 1 "$dir") ;;
        j8) out=$(timed "$build/spq-check" -j 8 "$dir") ;;
        jall) out=$(timed "$build/spq-check" "$dir") ;;
      esac
      secs[$name]+="${out% *}"$'\n'
      ((${out#* } > ${rss[$name]})) && rss[$name]=${out#* }
    done
  done
  local -A mbs
  for name in "${names[@]}"; do
    mbs[$name]=$(echo "$bytes / 1000000 / $(printf '%s' "${secs[$name]}" | median)" | bc -l)
  done
  printf '%-6s %5d files %7.1f MB  cat %7.1f  8 cats %7.1f  -j 1 %7.1f  -j 8 %7.1f  -j %d %7.1f MB/s' \
    "$label" "$files" "$(echo "$bytes / 1000000" | bc -l)" "${mbs[cat]}" "${mbs[cat8]}" \
    "${mbs[j1]}" "${mbs[j8]}" "$cores" "${mbs[jall]}"
  printf '  -j1/cat %.2f  -j8/-j1 %.2f  -j8/(8 cats) %.2f  peak RSS -j 1 %d, -j 8 %d, -j %d %d KiB\n' \
    "$(echo "${mbs[j1]} / ${mbs[cat]}" | bc -l)" "$(echo "${mbs[j8]} / ${mbs[j1]}" | bc -l)" \
    "$(echo "${mbs[j8]} / ${mbs[cat8]}" | bc -l)" \
    "${rss[j1]}" "${rss[j8]}" "$cores" "${rss[jall]}"
  rm -rf "$dir"
}

echo "spq-check over a folder ($cores usable cores; medians of 5 runs, page cache):"
row "50 B" 50
row "200 B" 200
