#!/usr/bin/env bash
# Runs packaged self-test cases of the built program by hand, the way
# `make test` does: each on a fresh absolute data root under a private
# session bus with a throwaway keyring, ending only the processes it started.
#   scripts/run-selftest.sh CASE...     (for example local_hub multihub)
#   scripts/run-selftest.sh --list
# The build directory is build/ unless RAVO_BUILD_DIR names another; the case
# runner finds the programs, packs and Node.js archive of that tree itself. A
# failed case keeps its directory under $RAVO_BUILD_DIR/selftest-cases and
# prints the self-test's stderr and the Hub logs. The daemon installation
# cases need the Node.js archive that CTest's node-dist set-up assembles; it
# is assembled here the same way when missing.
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

for name in "$@"; do
  if [[ "$name" == daemon_install* ]]; then
    # As the CTest fixture ravo_local_daemon.node_dist_setup does; a cached
    # archive is only checked.
    node_dist="$build_dir/node-dist-cache"
    if ! sh "$repo_root/scripts/make-test-node-dist.sh" "$node_dist" >/dev/null; then
      echo "run-selftest: the daemon cases need the Node.js archive; once the error above is" \
        "resolved, make it with: sh scripts/make-test-node-dist.sh $node_dist" >&2
      exit 2
    fi
    break
  fi
done

failed=0
for name in "$@"; do
  # In a network of its own, as under CTest: the cases need 127.0.0.1:9200.
  "$build_dir/bin/run_in_private_network" "$harness" "$name" || failed=$((failed + 1))
done
echo "run-selftest: $(($# - failed)) passed, $failed failed"
((failed == 0))
