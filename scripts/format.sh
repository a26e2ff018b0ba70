#!/usr/bin/env bash
# Lays out every C++ file git tracks with the tree's .clang-format
# (clang-format 14), in place. With --check it changes nothing and fails when
# a file's layout differs, naming the files; the pipeline runs that.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo_root"

check=false
case "${1:-}" in
  "") ;;
  --check) check=true ;;
  *)
    echo "usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac

# Other major versions lay some constructs out differently.
clang_format="$(command -v clang-format-14 || true)"
if [[ -z "$clang_format" ]]; then
  echo "format: clang-format-14 is not installed (scripts/install-deps.sh)" >&2
  exit 1
fi
jobs="$(nproc)"

mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.cc' '*.h' '*.hpp')
if ((${#files[@]} == 0)); then
  echo "format: no C++ files" >&2
  exit 1
fi

if ! $check; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 16 "$clang_format" -i
  echo "format: ${#files[@]} files formatted"
  exit 0
fi

# Each violation is reported as "<file>:<line>:<col>: error: ..."; the first
# few of every file are enough to see what differs. Every batch writes a
# report of its own, so that parallel runs do not interleave their lines.
reports="$(mktemp -d)"
trap 'rm -rf -- "$reports"' EXIT
# shellcheck disable=SC2016 # expanded by the inner shell
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$jobs" -n 16 sh -c '
    out="$(mktemp -p "$1")"; shift
    exec "$0" --dry-run -Werror --ferror-limit=3 "$@" >"$out" 2>&1
  ' "$clang_format" "$reports" || true
report="$reports/all"
cat "$reports"/tmp.* >"$report"
mapfile -t unformatted < <(sed -n 's/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: .*/\1/p' "$report" |
  sort -u)
if ((${#unformatted[@]} == 0)); then
  if [[ -s "$report" ]]; then
    cat "$report" >&2
    echo "format: clang-format failed" >&2
    exit 1
  fi
  echo "format: ${#files[@]} files laid out as .clang-format says"
  exit 0
fi
# The messages of the first files only: before a tree-wide run they would
# fill the log.
awk -v limit=5 '
  /^[^ ].*:[0-9]+:[0-9]+: error: / {
    split($0, at, ":")
    if (!(at[1] in seen)) { seen[at[1]] = 1; n++ }
  }
  n <= limit
' "$report" >&2
printf 'format: needs scripts/format.sh: %s\n' "${unformatted[@]}" >&2
echo "format: ${#unformatted[@]} of ${#files[@]} files differ from .clang-format" >&2
exit 1
