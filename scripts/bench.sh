#!/usr/bin/env bash
# Runs the benchmark programs build/bin/bench_* (or only bench_<NAME> when a
# name is given) and prints one line per comparison of bench/pairs.txt:
#   bench <name>: ratio <x> (<ours> vs <peer>)
# Ours and the peer run in the same program, so they share the machine's state.
# Extra arguments after the name go to Google Benchmark.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin_dir="$repo_root/build/bin"
name="${1:-}"
shift || true

# Whole-program comparisons (cold start, memory) start real windows, each
# under its own display; their runner prints the same "bench <name>: ratio"
# line. They run only when named.
case "$name" in
  cold_start | memory)
    exec python3 "$repo_root/bench/startup_memory.py" "$name"
    ;;
esac

programs=()
if [[ -n "$name" ]]; then
  if [[ ! -x "$bin_dir/bench_$name" ]]; then
    echo "bench: no benchmark program $bin_dir/bench_$name" >&2
    exit 1
  fi
  programs=("$bin_dir/bench_$name")
else
  while IFS= read -r -d '' program; do
    programs+=("$program")
  done < <(find "$bin_dir" -maxdepth 1 -type f -name 'bench_*' -perm -u+x -print0 2>/dev/null | sort -z)
fi
if ((${#programs[@]} == 0)); then
  echo "bench: no benchmark programs in $bin_dir (run make build first)" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/ravo-bench.XXXXXX")"
trap 'rm -rf -- "$work"' EXIT

status=0
summary=()
for program in "${programs[@]}"; do
  stem="$(basename "$program")"
  stem="${stem#bench_}"
  report="$work/$stem.json"
  echo "bench: running bench_$stem"
  if ! "$program" --benchmark_out="$report" --benchmark_out_format=json "$@" </dev/null; then
    echo "bench: bench_$stem failed" >&2
    status=1
    continue
  fi
  lines="$(node "$repo_root/bench/compare_pairs.mjs" "$repo_root/bench/pairs.txt" "$stem" "$report")" || status=1
  summary+=("$lines")
done
printf '%s\n' "${summary[@]}"
exit "$status"
