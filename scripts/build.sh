#!/usr/bin/env bash
# Builds the interface (web/dist) and then the native tree with g++ into
# build/. The native build embeds whatever web/dist holds, so the web build
# comes first; it is written into web/ only where its content changed, so an
# unchanged interface rebuilds nothing native. Under CI (CI=true) warnings
# are errors.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$repo_root/build"
jobs="$(nproc)"

# Makes DEST hold what SRC holds, writing only the files whose content
# differs: an unchanged file (and a folder whose entries stay) keeps its
# modification time, so the native build does not embed and link again.
sync_tree() {
  local src="$1" dest="$2" rel
  mkdir -p "$dest"
  while IFS= read -r -d '' rel; do
    [[ -f "$src/$rel" ]] || rm -f -- "$dest/$rel"
  done < <(cd "$dest" && find . -type f -print0)
  while IFS= read -r -d '' rel; do
    [[ -d "$src/$rel" ]] || rm -rf -- "${dest:?}/$rel"
  done < <(cd "$dest" && find . -mindepth 1 -depth -type d -print0)
  while IFS= read -r -d '' rel; do
    if ! cmp -s -- "$src/$rel" "$dest/$rel"; then
      mkdir -p -- "$(dirname -- "$dest/$rel")"
      cp -- "$src/$rel" "$dest/$rel"
    fi
  done < <(cd "$src" && find . -type f -print0)
}

# Runs the web tree's npm script SCRIPT into a folder of its own, then syncs
# the result into web/DIR.
build_web() {
  local script="$1" dir="$2"
  echo "build: web/$dir"
  rm -rf -- "${staging:?}/$dir"
  (cd "$repo_root/web" && RAVO_WEB_OUT_DIR="$staging/$dir" npm run --silent "$script" </dev/null)
  sync_tree "$staging/$dir" "$repo_root/web/$dir"
}

if [[ -f "$repo_root/web/package.json" ]]; then
  staging="$(mktemp -d "${TMPDIR:-/tmp}/ravo-web.XXXXXX")"
  trap 'rm -rf -- "$staging"' EXIT
  build_web build dist
  # The browser tests' build (with the test hooks), embedded only by the
  # end-to-end test server.
  build_web build:e2e dist-e2e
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
