#!/usr/bin/env bash
# Runs one packaged self-test of the program on a fresh data root:
#   scripts/run-selftest.sh FLAG        (for example --smoke-local-hub)
# The program is build/bin/quillora-desktop unless RAVO_DESKTOP_BIN names
# another. The verdict is the program's exit status. Afterwards only the
# processes this run recorded in its own root are stopped (the supervised Hub's
# ownership lock, the local daemon's pid file), never anything found by name,
# and the root is removed.
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 FLAG" >&2
  exit 2
fi
flag="$1"
repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="${RAVO_DESKTOP_BIN:-$repo_root/build/bin/quillora-desktop}"
if [[ ! -x "$program" ]]; then
  echo "run-selftest: $program is not an executable" >&2
  exit 2
fi

# Clock ticks since boot at which a process started (field 22 of its stat;
# the command name before it may hold blanks, so cut after the last ')').
process_start_ticks() {
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }"
  local -a fields
  read -r -a fields <<<"$stat"
  # fields[0] is field 3 (state), so field 22 is fields[19].
  printf '%s\n' "${fields[19]}"
}

run_started_ticks=""
tmp_base="$(cd "${TMPDIR:-/tmp}" && pwd -P)"
root="$(mktemp -d "$tmp_base/ravo-selftest.XXXXXX")"
stderr_file="$(mktemp "$tmp_base/ravo-selftest-stderr.XXXXXX")"

# A recorded pid names one of ours only if that process started once the
# program had been launched; anything older is not this run's to stop.
stop_recorded_process() {
  local pid="$1" started
  [[ -n "$run_started_ticks" && "$pid" =~ ^[1-9][0-9]*$ ]] || return 0
  ((pid != $$)) || return 0
  started="$(process_start_ticks "$pid")" || return 0
  ((started >= run_started_ticks)) || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  local _
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

cleanup() {
  local pid_file pid
  while IFS= read -r -d '' pid_file; do
    pid="$(head -n 1 "$pid_file" 2>/dev/null | tr -d '[:space:]')" || continue
    stop_recorded_process "$pid"
  done < <(find "$root" \( -path '*/local-hub/supervisor.lock' \
    -o -path '*/nodes/local-daemon/.pid' \) -type f -print0 2>/dev/null)
  rm -rf -- "$root" "$stderr_file"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Taken in a fresh subshell, so it is the time of the launch.
run_started_ticks="$(process_start_ticks "$BASHPID")"
status=0
RAVO_PACKAGED_SMOKE=1 RAVO_PACKAGED_SMOKE_ROOT="$root" \
  "$program" "$flag" </dev/null 2>"$stderr_file" || status=$?

if ((status != 0)); then
  echo "run-selftest: $flag failed with exit status $status" >&2
  cat "$stderr_file" >&2
  exit 1
fi
echo "run-selftest: $flag passed"
