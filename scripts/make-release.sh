#!/usr/bin/env bash
# Builds a release, then packs the per-user install tree and signs it
# (scripts/pack-release.sh).
#
#   RAVO_UPDATE_ENDPOINTS='https://a/latest.json;https://b/latest.json' \
#   RAVO_UPDATE_PUBKEY="$(base64 -w0 release.pub)" \
#   scripts/make-release.sh --secret-key PATH [--out DIR] [--build-dir DIR]
#
# Writes DIR/quillora-desktop-<v>-linux-x86_64.tar.gz, its .minisig (trusted
# comment "quillora-desktop <v> linux-x86_64", which the updater requires) and
# prints the manifest entry. The secret key never enters the repository.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
secret_key=""
out_dir="$repo_root/dist-release"
build_dir="$repo_root/build-release"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --secret-key) secret_key="$2"; shift 2 ;;
    --out) out_dir="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    *) echo "make-release: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [[ -z "$secret_key" || ! -f "$secret_key" ]]; then
  echo "make-release: --secret-key must name the release's minisign secret key" >&2
  exit 2
fi

cmake -S "$repo_root/native" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DRAVO_RELEASE=ON -DRAVO_BUILD_TESTS=OFF -DRAVO_BUILD_BENCH=OFF \
  "-DRAVO_UPDATE_ENDPOINTS=${RAVO_UPDATE_ENDPOINTS:-}" "-DRAVO_UPDATE_PUBKEY=${RAVO_UPDATE_PUBKEY:-}"
ninja -C "$build_dir" quillora-desktop tessiva

exec "$repo_root/scripts/pack-release.sh" --secret-key "$secret_key" --out "$out_dir" \
  --build-dir "$build_dir"
