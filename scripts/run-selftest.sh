#!/usr/bin/env bash
# Runs packaged self-test cases of the built program by hand, the way
# `make test` does: each on a fresh absolute data root under a private
# session bus with a throwaway keyring, ending only the processes it started.
#   scripts/run-selftest.sh CASE...     (for example local_hub multihub)
#   scripts/run-selftest.sh --list
# The build directory is build/ unless RAVO_BUILD_DIR names another. A failed
# case keeps its directory under $RAVO_BUILD_DIR/selftest-cases and prints
# the self-test's stderr and the Hub logs.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(cd "${RAVO_BUILD_DIR:-$repo_root/build}" && pwd)"
harness="$build_dir/bin/selftest_case"
for program in "$harness" "$build_dir/bin/quillora-desktop" "$build_dir/bin/tessiva" \
  "$build_dir/bin/run_in_private_network"; do
  if [[ ! -x "$program" ]]; then
    echo "run-selftest: $program is not an executable (run make build first)" >&2
    exit 2
  fi
done

if (($# == 1)) && [[ "$1" == "--list" ]]; then
  exec "$harness" --list
fi
if (($# == 0)); then
  echo "usage: $0 CASE... | --list" >&2
  exit 2
fi

failed=0
for name in "$@"; do
  # In a network of its own, as under CTest: the cases need 127.0.0.1:9200.
  "$build_dir/bin/run_in_private_network" "$harness" --desktop "$build_dir/bin/quillora-desktop" \
    --tessiva "$build_dir/bin/tessiva" --work-dir "$build_dir/selftest-cases" "$name" || failed=$((failed + 1))
done
echo "run-selftest: $(($# - failed)) passed, $failed failed"
((failed == 0))
