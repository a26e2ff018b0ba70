#!/usr/bin/env bash
# Gives every libFuzzer target of fuzz/ (built into build-fuzz/bin) a short
# run, FUZZ_SECONDS each (default 20), all targets at once, on a copy of its
# seed corpus fuzz/corpus/<target>/ (fuzz/corpus/fuzz_base64/ for fuzz_base64;
# the name without "fuzz_" is accepted too), with the longest input its row of
# the max_len table gives. A crash, a sanitizer report, a leak or a hang fails
# the target.
# When RAVO_FUZZ_RESULTS names a file, "<passed> <failed>" is written to it,
# then a line for each failed target: its name and, where it left one, the
# start of its failing input in base64.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin_dir="${RAVO_FUZZ_BIN_DIR:-$repo_root/build-fuzz/bin}"
seconds="${FUZZ_SECONDS:-20}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz-smoke: FUZZ_SECONDS must be a positive whole number, got '$seconds'" >&2
  exit 2
fi

failures=()
write_results() {
  if [[ -n "${RAVO_FUZZ_RESULTS:-}" ]]; then
    printf '%s %s\n' "$1" "$2" >"$RAVO_FUZZ_RESULTS"
    if ((${#failures[@]} > 0)); then
      printf '%s\n' "${failures[@]}" >>"$RAVO_FUZZ_RESULTS"
    fi
  fi
}

# The targets are the sources fuzz/fuzz_*.cpp, so a binary left behind by a
# removed source is not run, and a source whose binary is missing fails.
targets=()
missing=0
while IFS= read -r -d '' source; do
  name="$(basename "$source" .cpp)"
  if [[ -x "$bin_dir/$name" ]]; then
    targets+=("$bin_dir/$name")
  else
    echo "fuzz $name: FAILED (no executable $bin_dir/$name)"
    failures+=("$name (no executable)")
    missing=$((missing + 1))
  fi
done < <(find "$repo_root/fuzz" -maxdepth 1 -type f -name 'fuzz_*.cpp' -print0 | sort -z)
if ((${#targets[@]} == 0)); then
  if ((missing == 0)); then
    echo "fuzz-smoke: no fuzz targets in fuzz/ yet"
  fi
  write_results 0 "$missing"
  ((missing == 0))
  exit
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/ravo-fuzz.XXXXXX")"
trap 'rm -rf -- "$work"' EXIT

# The longest input of each target (-max_len); a target without a row fails.
# Without it libFuzzer takes the larger of 4096 bytes and the longest seed, so
# no mutation ever crosses a size check past that. The rows past 4096 reach
# the SSE parser's pending limit (64 KiB in its harness, after the chunk-size
# byte), the IPC line limit (32768 bytes with the line feed, after the
# chunk-size byte), the redaction's cut at 4000 characters and the
# 4096-character limit on an update signature's Base64 (3072 input bytes).
declare -A max_len=(
  [fuzz_base64]=4096
  [fuzz_discovery_record]=4096
  [fuzz_http_error_redaction]=4096
  [fuzz_json_reader]=4096
  [fuzz_local_hub_names]=4096
  [fuzz_local_ipc_frame]=36864
  [fuzz_node_log_chunk]=4096
  [fuzz_node_path_rules]=4096
  [fuzz_plain_meta_reader]=4096
  [fuzz_pooled_fetch_frame]=4096
  [fuzz_profile_data_path]=4096
  [fuzz_redaction]=8192
  [fuzz_relative_path]=4096
  [fuzz_sse_parser]=69632
  [fuzz_update_signature]=8192
)

# UBSan only reports and goes on unless told to stop; a report is a failure.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}"

declare -A pids=()
for target in "${targets[@]}"; do
  name="$(basename "$target")"
  seeds="$repo_root/fuzz/corpus/$name"
  if [[ ! -d "$seeds" ]]; then
    seeds="$repo_root/fuzz/corpus/${name#fuzz_}"
  fi
  if [[ -z "${max_len[$name]:-}" ]]; then
    echo "fuzz $name: FAILED (no max_len row for it in scripts/fuzz-smoke.sh)"
    failures+=("$name (no max_len row)")
    missing=$((missing + 1))
    continue
  fi
  mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
  if [[ -d "$seeds" ]]; then
    cp -R "$seeds/." "$work/$name/corpus/"
  fi
  "$target" -max_total_time="$seconds" -max_len="${max_len[$name]}" -timeout=10 \
    -print_final_stats=1 \
    -artifact_prefix="$work/$name/artifacts/" "$work/$name/corpus" \
    </dev/null >"$work/$name/log" 2>&1 &
  pids[$name]=$!
done

passed=0
failed=$missing
for name in $(printf '%s\n' "${!pids[@]}" | sort); do
  status=0
  wait "${pids[$name]}" || status=$?
  if ((status == 0)); then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name/log" | tail -n 1)"
    echo "fuzz $name: ok (${runs:-?} inputs in ${seconds} s)"
    passed=$((passed + 1))
  else
    echo "fuzz $name: FAILED (exit status $status)"
    tail -n 60 "$work/$name/log"
    failure="$name (exit status $status)"
    # Keep the failing inputs for reproduction: "$target <input>".
    kept="$repo_root/build-fuzz/crashes/$name"
    for artifact in "$work/$name/artifacts/"*; do
      [[ -f "$artifact" ]] || continue
      mkdir -p "$kept"
      cp "$artifact" "$kept/"
      echo "fuzz $name: failing input kept as $kept/$(basename "$artifact")"
      echo "fuzz $name: its first 4 KiB in base64: $(head -c 4096 "$artifact" | base64 -w0)"
      failure+=", input $(basename "$artifact") begins $(head -c 512 "$artifact" | base64 -w0)"
    done
    failures+=("$failure")
    failed=$((failed + 1))
  fi
done
write_results "$passed" "$failed"
((failed == 0))
