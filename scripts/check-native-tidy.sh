#!/usr/bin/env bash
# Runs clang-tidy 14 (the checks of .clang-tidy) over every C++ source git
# tracks that the g++ build compiles, with the flags of that build's
# compile_commands.json, one translation unit per core. Headers of native/src
# are checked through the sources that include them. Fails when any finding
# remains, printing each finding once. g++'s own warning options in those
# flags (-Wno-error=restrict under CI) are passed over: clang does not know
# them and would fail every unit.
#
#   scripts/check-native-tidy.sh [BUILD_DIR]    (default: build)
#
# The build must have run: the sources include headers it generates.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_root"
build_dir="$(realpath -- "${1:-build}")"
jobs="${RAVO_TIDY_JOBS:-$(nproc)}"
database="$build_dir/compile_commands.json"

clang_tidy="$(command -v clang-tidy-14 || true)"
if [[ -z "$clang_tidy" ]]; then
  echo "tidy: clang-tidy-14 is not installed (scripts/install-deps.sh)" >&2
  exit 1
fi
if [[ ! -f "$database" ]]; then
  echo "tidy: $database is missing; build first (scripts/build.sh)" >&2
  exit 1
fi

# The database's sources that git tracks (not the generated asset tables),
# largest first: the big test files take longest, and started last they
# would leave the other cores idle at the end.
# shellcheck disable=SC2016 # JavaScript, not shell
mapfile -t sources < <(
  node -e '
    const fs = require("fs"), path = require("path");
    const [database, root] = process.argv.slice(1);
    const tracked = new Set(fs.readFileSync(0, "utf8").split("\0").filter(Boolean));
    const seen = new Set();
    for (const entry of JSON.parse(fs.readFileSync(database, "utf8"))) {
      const file = path.relative(root, path.resolve(entry.directory, entry.file));
      if (tracked.has(file) && !seen.has(file)) seen.add(file);
    }
    const sized = [...seen].map((f) => [fs.statSync(f).size, f]);
    sized.sort((a, b) => b[0] - a[0] || a[1].localeCompare(b[1]));
    for (const [, f] of sized) console.log(f);
  ' "$database" "$repo_root" < <(git ls-files -z -- '*.cpp' '*.cc')
)
if ((${#sources[@]} == 0)); then
  echo "tidy: $database names no tracked source" >&2
  exit 1
fi

logs="$(mktemp -d)"
trap 'rm -rf -- "$logs"' EXIT
started=$SECONDS
# One log per translation unit; a unit with findings (warnings count as
# errors) or one that does not parse leaves its log in failed/.
mkdir "$logs/failed"
# shellcheck disable=SC2016 # expanded by the inner shell
printf '%s\0' "${sources[@]}" |
  xargs -0 -P "$jobs" -n 1 sh -c '
    log="$2/$(printf %s "$3" | tr / _).log"
    status=0
    "$0" -p "$1" --quiet --warnings-as-errors="*" --extra-arg=-Wno-unknown-warning-option "$3" \
      >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
      { echo "unit: $3"; cat "$log"; echo "exit status: $status"; } >"$log.failed"
      mv -- "$log.failed" "$2/failed/$(basename "$log")"
    fi
    rm -f -- "$log"
  ' "$clang_tidy" "$build_dir" "$logs" || true
seconds=$((SECONDS - started))

shopt -s nullglob
# A unit whose clang-tidy was ended by a signal (memory, a crash) found
# nothing: it runs once more on its own, so that a loaded machine does not
# fail the check; a second failure is reported with the tail of its log.
diagnostic='^([^ ].*:[0-9]+:[0-9]+: )?(warning|error): '
for log in "$logs"/failed/*.log; do
  grep -Eq "$diagnostic" "$log" && continue
  status="$(sed -n 's/^exit status: //p' "$log")"
  ((${status:-0} > 128)) || continue
  unit="$(sed -n 's/^unit: //p' "$log")"
  [[ -n "$unit" ]] || continue
  if "$clang_tidy" -p "$build_dir" --quiet --warnings-as-errors="*" \
    --extra-arg=-Wno-unknown-warning-option "$unit" >"$log.again" 2>&1; then
    echo "tidy: $unit failed without a finding ($(grep -v '^unit: ' "$log" | tail -n 1)); clean when run again" >&2
    rm -f -- "$log" "$log.again"
  else
    { echo "unit: $unit"; cat "$log.again"; } >"$log"
    rm -f -- "$log.again"
  fi
done
failed=("$logs"/failed/*.log)
if ((${#failed[@]} == 0)); then
  echo "tidy: ${#sources[@]} translation units clean (${seconds} s, ${jobs} jobs)"
  exit 0
fi
# A header's finding comes once from every unit that includes it: print each
# diagnostic (its line and the notes under it) once, without clang's counts.
awk -v count="$logs/count" '
  /^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$/ { next }
  /^[0-9]+ warnings? treated as errors?$/ { next }
  /^Error while processing / { next }
  /^unit: / { printing = 0; next }
  /^exit status: [0-9]+$/ { next }
  /^([^ ].*:[0-9]+:[0-9]+: )?(warning|error): / {
    head = $0; sub(/,-warnings-as-errors\]$/, "]", head)
    printing = !(head in seen); seen[head] = 1
    if (printing) { findings++; print head }
    next
  }
  printing { print }
  END { print findings + 0 >count }
' "${failed[@]}" >&2
for log in "${failed[@]}"; do
  grep -Eq "$diagnostic" "$log" && continue
  echo "tidy: $(sed -n 's/^unit: //p' "$log") failed without a finding; its log ends:" >&2
  grep -v '^unit: ' "$log" | tail -n 20 >&2
done
echo "tidy: $(<"$logs/count") findings in ${#failed[@]} of ${#sources[@]} translation units:" \
  "$(sed -n 's/^unit: //p' "${failed[@]}" | tr '\n' ' ' | sed 's/ $//')" \
  "(${seconds} s, ${jobs} jobs)" >&2
exit 1
