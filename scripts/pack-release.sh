#!/usr/bin/env bash
# Packs a build's program and local Hub into the per-user install tree and
# signs the archive (scripts/make-release.sh builds, then runs this):
#
#   scripts/pack-release.sh --secret-key PATH --build-dir DIR [--out DIR]
#
# Writes DIR/quillora-desktop-<v>-linux-x86_64.tar.gz, its .minisig (trusted
# comment "quillora-desktop <v> linux-x86_64", which the updater requires) and
# prints the manifest entry.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
secret_key=""
out_dir="$repo_root/dist-release"
build_dir=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --secret-key) secret_key="$2"; shift 2 ;;
    --out) out_dir="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    *) echo "pack-release: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [[ -z "$secret_key" || ! -f "$secret_key" ]]; then
  echo "pack-release: --secret-key must name the release's minisign secret key" >&2
  exit 2
fi
for program in quillora-desktop tessiva; do
  if [[ -z "$build_dir" || ! -x "$build_dir/bin/$program" ]]; then
    echo "pack-release: --build-dir must name a build holding bin/$program" >&2
    exit 2
  fi
done

version="$(sed -n 's/^project(quillora_desktop VERSION \([0-9.]*\).*/\1/p' \
  "$repo_root/native/CMakeLists.txt")"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
top="$stage/quillora-desktop-$version"
install -d "$top/bin" "$top/share/icons"
install -m 0755 "$build_dir/bin/quillora-desktop" "$build_dir/bin/tessiva" "$top/bin/"
cp "$repo_root"/native/data/icons/*.png "$top/share/icons/"
chmod -R u=rwX,go=rX "$top"

mkdir -p "$out_dir"
artifact="$out_dir/quillora-desktop-$version-linux-x86_64.tar.gz"
tar -C "$stage" --owner=0 --group=0 --numeric-owner -czf "$artifact" "quillora-desktop-$version"
minisign -S -s "$secret_key" -m "$artifact" -x "$artifact.minisig" \
  -t "quillora-desktop $version linux-x86_64"
printf '"linux-x86_64": {"url": "https://…/%s", "signature": "%s"}\n' \
  "$(basename "$artifact")" "$(base64 -w0 "$artifact.minisig")"
