#!/usr/bin/env bash
# Builds the interface (web/dist) and then the native tree with g++ into
# build/. The native build embeds whatever web/dist holds, so the web build
# comes first. Under CI (CI=true) warnings are errors.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$repo_root/build"
jobs="$(nproc)"

if [[ -f "$repo_root/web/package.json" ]]; then
  echo "build: web/dist"
  (cd "$repo_root/web" && npm run --silent build </dev/null)
  # The browser tests' build (with the test hooks), embedded only by the
  # end-to-end test server.
  echo "build: web/dist-e2e"
  (cd "$repo_root/web" && npm run --silent build:e2e </dev/null)
fi

werror=OFF
if [[ "${CI:-}" == "true" ]]; then
  werror=ON
fi

echo "build: native (g++) into build/"
mkdir -p "$build_dir"
# CC/CXX only count when the build directory is first configured. The options
# are given every time, so an older cache cannot drop the tests or benchmarks.
if ! CC=gcc CXX=g++ cmake -S "$repo_root/native" -B "$build_dir" -G Ninja \
  -DRAVO_WITH_GUI=ON -DRAVO_BUILD_TESTS=ON -DRAVO_BUILD_BENCH=ON \
  -DRAVO_FUZZ=OFF -DRAVO_SANITIZE=OFF -DRAVO_WERROR="$werror" \
  >"$build_dir/configure.log" 2>&1; then
  cat "$build_dir/configure.log" >&2
  exit 1
fi
ninja -C "$build_dir" -j"$jobs"
