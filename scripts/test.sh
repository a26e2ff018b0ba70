#!/usr/bin/env bash
# The whole test pipeline, the same for a developer (`make test`) and for CI
# (`.ci/run`): install, build with g++, run every CTest test under a private
# session bus with a throwaway keyring and one Xvfb display, build the fuzz
# targets with clang and give each a short run, then web lint and tests. Ends
# with one line "N passed, N failed" and fails when anything failed or when
# nothing ran at all.
set -euo pipefail
exec </dev/null

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_root"
jobs="$(nproc)"

stage="installing dependencies"
trap 'echo "test.sh: stopped while ${stage}" >&2' ERR

# Each stage's wall time, printed when the next one starts, so a slow run
# shows where its minutes went.
stage_started=$SECONDS
begin_stage() {
  echo "test.sh: ${stage} took $((SECONDS - stage_started)) s"
  stage="$1"
  stage_started=$SECONDS
}

bash "$repo_root/scripts/install-deps.sh" --test

# Without compositing disabled, WebKit windows under Xvfb stay blank.
export LANG=C.UTF-8 NO_AT_BRIDGE=1 GDK_BACKEND=x11
export WEBKIT_DISABLE_DMABUF_RENDERER=1 WEBKIT_DISABLE_COMPOSITING_MODE=1

begin_stage "building with g++"
bash "$repo_root/scripts/build.sh"

# No test sees the real home, configuration, runtime directory or desktop.
unset WAYLAND_DISPLAY
work="$(mktemp -d "${TMPDIR:-/tmp}/ravo-test.XXXXXX")"
trap 'rm -rf -- "$work"' EXIT
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR"

passed=0
failed=0
skipped=0
failures=()
count() {
  passed=$((passed + $1)) failed=$((failed + $2)) skipped=$((skipped + ${3:-0}))
}
# CI shows only the end of the log, so what failed is named again there.
failed_check() {
  count 0 1
  failures+=("$1")
}

# The totals of ctest's JUnit report as "<passed> <failed> <skipped>", then
# the name of each failed test on a line of its own. A test that did not run
# counts as skipped only when it skipped itself (GTEST_SKIP) or is disabled;
# one whose executable is missing has failed.
junit_totals() {
  # shellcheck disable=SC2016 # JavaScript, not shell
  node -e '
    const xml = require("fs").readFileSync(process.argv[1], "utf8");
    let passed = 0, skipped = 0;
    const failed = [];
    for (const [, attrs, body] of xml.matchAll(/<testcase\b([^>]*)>([\s\S]*?)<\/testcase>/g)) {
      const status = (attrs.match(/\bstatus="([^"]*)"/) ?? [])[1];
      if (status === "run") passed++;
      else if (status === "disabled") skipped++;
      else if (status === "notrun" && body.includes("SKIP_REGULAR_EXPRESSION_MATCHED")) skipped++;
      else failed.push((attrs.match(/\bname="([^"]*)"/) ?? [, "?"])[1]);
    }
    console.log([`${passed} ${failed.length} ${skipped}`, ...failed].join("\n"));
  ' "$1"
}

# The totals of vitest's and Playwright's JSON reports, in the same shape.
vitest_totals() {
  # shellcheck disable=SC2016 # JavaScript, not shell
  node -e '
    const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    const skipped = (r.numPendingTests ?? 0) + (r.numTodoTests ?? 0);
    const failed = (r.testResults ?? []).flatMap((file) =>
      (file.assertionResults ?? []).filter((t) => t.status === "failed").map((t) => t.fullName));
    console.log([`${r.numPassedTests} ${r.numFailedTests} ${skipped}`, ...failed].join("\n"));
  ' "$1"
}
playwright_totals() {
  # shellcheck disable=SC2016 # JavaScript, not shell
  node -e '
    const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    const s = r.stats;
    const failed = [];
    const walk = (suite) => {
      for (const spec of suite.specs ?? []) {
        const test = (spec.tests ?? []).find((t) => t.status === "unexpected");
        if (!test) continue;
        // The first lines of the last error, so the end of the log says why.
        const error = (test.results ?? []).at(-1)?.error?.message ?? "";
        const lines = error.replace(/\u001b\[[0-9;]*m/g, "").split("\n").map((l) => l.trim()).filter(Boolean);
        const why = lines.slice(0, 2).join(" / ").slice(0, 240);
        failed.push(`${spec.file}: ${spec.title}${why ? ` (${why})` : ""}`);
      }
      (suite.suites ?? []).forEach(walk);
    };
    (r.suites ?? []).forEach(walk);
    console.log([`${s.expected + s.flaky} ${s.unexpected} ${s.skipped}`, ...failed].join("\n"));
  ' "$1"
}

# Adds one run's "<passed> <failed> <skipped>", as COUNTER reads them from
# REPORT, to the totals. A run without a readable report, or one that failed
# without naming a failed test, counts as one failure.
tally() {
  local name="$1" status="$2" report="$3" counter="$4" totals="" p f s line
  [[ -f "$report" ]] && totals="$("$counter" "$report")" || totals=""
  if [[ -z "$totals" ]]; then
    echo "test.sh: $name wrote no report (exit status $status)" >&2
    failed_check "$name (no report)"
    return
  fi
  read -r p f s <<<"${totals%%$'\n'*}"
  while IFS= read -r line; do
    [[ -n "$line" ]] && failures+=("$name: $line")
  done < <(tail -n +2 <<<"$totals")
  if ((status != 0 && f == 0)); then
    echo "test.sh: $name exited with status $status without a failed test" >&2
    f=1
    failures+=("$name (exit status $status)")
  fi
  echo "test.sh: $name: $p passed, $f failed, $s skipped"
  count "$p" "$f" "$s"
}

# clang-tidy takes minutes of every core. It starts now at the lowest
# priority and is collected at the end: it uses what the stages after this
# leave idle (the self-tests and the browser tests mostly wait), and the
# stages themselves keep their pace.
tidy_log="$work/clang-tidy.log"
nice -n 19 bash "$repo_root/scripts/check-native-tidy.sh" "$repo_root/build" >"$tidy_log" 2>&1 &
tidy_pid=$!

begin_stage "running CTest"
echo "test.sh: CTest under a private session bus, a throwaway keyring and Xvfb"
ctest_junit="$repo_root/build/ctest-junit.xml"
rm -f "$ctest_junit"
ctest_status=0
# One xvfb-run only: parallel `xvfb-run -a` starts race for the same display.
# Without --unlock the keyring's login collection stays locked.
# shellcheck disable=SC2016 # expanded by the inner shell
dbus-run-session -- bash -c '
  printf %s ci-pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir build --output-on-failure -j"$1" --timeout 600 -LE selftest \
      --output-junit "$2"
' ctest-run "$jobs" "$ctest_junit" || ctest_status=$?
tally CTest "$ctest_status" "$ctest_junit" junit_totals

# The native style: the layout check takes a second.
begin_stage "checking the native layout"
echo "test.sh: native layout (scripts/format.sh --check)"
if bash "$repo_root/scripts/format.sh" --check; then count 1 0; else failed_check "native layout"; fi

begin_stage "running the packaged self-tests"
# One case at a time: each makes its own root, session bus and keyring, and
# ends only the processes it started; no display is needed.
echo "test.sh: packaged self-tests (ctest -L selftest)"
selftest_junit="$repo_root/build/selftests.xml"
rm -f "$selftest_junit"
selftest_status=0
ctest --test-dir build -L selftest --output-on-failure --output-junit "$selftest_junit" ||
  selftest_status=$?
tally selftests "$selftest_status" "$selftest_junit" junit_totals

begin_stage "building the fuzz targets with clang-14"
echo "test.sh: fuzz build (clang-14, ASan/UBSan) into build-fuzz/"
fuzz_build="$repo_root/build-fuzz"
mkdir -p "$fuzz_build"
# -O1 with line tables is what libFuzzer runs well with and what a sanitizer
# report needs; full debug information only made the build slower.
if ! CC=clang-14 CXX=clang++-14 cmake -S "$repo_root/native" -B "$fuzz_build" -G Ninja \
  -DRAVO_FUZZ=ON -DRAVO_WITH_GUI=OFF -DRAVO_BUILD_TESTS=OFF -DRAVO_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  >"$fuzz_build/configure.log" 2>&1; then
  cat "$fuzz_build/configure.log" >&2
  false
fi
# Only the targets and what they link: the stand-ins and tools are not fuzzed.
mapfile -t fuzz_targets < <(cd "$repo_root/fuzz" && for f in fuzz_*.cpp; do echo "${f%.cpp}"; done)
ninja -C "$fuzz_build" -j"$jobs" "${fuzz_targets[@]}"

begin_stage "running the fuzz smoke"
fuzz_results="$work/fuzz-results"
RAVO_FUZZ_RESULTS="$fuzz_results" bash "$repo_root/scripts/fuzz-smoke.sh" || true
if [[ -f "$fuzz_results" ]]; then
  read -r p f <"$fuzz_results"
  echo "test.sh: fuzz smoke: $p targets clean, $f failed"
  count "$p" "$f"
  while IFS= read -r line; do
    failures+=("fuzz: $line")
  done < <(tail -n +2 "$fuzz_results")
else
  echo "test.sh: the fuzz smoke wrote no results" >&2
  failed_check "fuzz smoke (no results)"
fi

begin_stage "linting the web sources"
echo "test.sh: web lint (ESLint)"
if (cd "$repo_root/web" && npm run --silent lint); then
  echo "test.sh: ESLint: 1 passed, 0 failed"
  count 1 0
else
  echo "test.sh: ESLint: 0 passed, 1 failed" >&2
  failed_check "ESLint"
fi

begin_stage "running the web unit tests"
echo "test.sh: web unit tests (vitest)"
vitest_json="$work/vitest.json"
vitest_status=0
(cd "$repo_root/web" && npm run --silent test -- \
  --reporter=default --reporter=json --outputFile.json="$vitest_json") || vitest_status=$?
tally vitest "$vitest_status" "$vitest_json" vitest_totals

begin_stage "running the web browser tests"
echo "test.sh: web browser tests (Playwright, Debian's Chromium)"
e2e_json="$work/e2e.json"
e2e_status=0
(cd "$repo_root/web" && PLAYWRIGHT_JSON_OUTPUT_NAME="$e2e_json" npm run --silent e2e -- \
  --reporter=list,json) || e2e_status=$?
tally Playwright "$e2e_status" "$e2e_json" playwright_totals

begin_stage "waiting for clang-tidy"
echo "test.sh: clang-tidy (scripts/check-native-tidy.sh), started after the build"
tidy_status=0
wait "$tidy_pid" || tidy_status=$?
cat "$tidy_log"
if ((tidy_status == 0)); then count 1 0; else failed_check "clang-tidy: $(tail -n 1 "$tidy_log")"; fi

begin_stage "summing up"
trap - ERR
if ((skipped > 0)); then
  echo "test.sh: $skipped skipped (not counted below)"
fi
for line in "${failures[@]}"; do
  echo "test.sh: failed: $line"
done
echo "$passed passed, $failed failed"
if ((passed + failed == 0)); then
  echo "test.sh: no test ran" >&2
  exit 1
fi
((failed == 0))
