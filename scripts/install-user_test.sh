#!/usr/bin/env bash
# Packs a signed release archive from a build the way make-release.sh does
# (scripts/pack-release.sh) and installs it with install-user.sh into a
# throwaway HOME, twice: the second run must replace the first cleanly.
#
#   scripts/install-user_test.sh BUILD_DIR
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "install-user_test: $*" >&2
  exit 1
}

minisign -G -W -p "$work/release.pub" -s "$work/release.key" >/dev/null
"$repo_root/scripts/pack-release.sh" --secret-key "$work/release.key" --out "$work/out" \
  --build-dir "$build_dir" >/dev/null
artifacts=("$work"/out/quillora-desktop-*-linux-x86_64.tar.gz)
[[ ${#artifacts[@]} -eq 1 && -f "${artifacts[0]}" ]] || fail "no release archive was packed"
artifact="${artifacts[0]}"
version="${artifact##*/quillora-desktop-}"
version="${version%-linux-x86_64.tar.gz}"

home="$work/home"
mkdir -p "$home"
root="$home/.local/opt/quillora-desktop"
for run in first second; do
  status=0
  output="$(HOME="$home" bash "$repo_root/scripts/install-user.sh" "$artifact" \
    --pubkey "$work/release.pub" 2>&1)" || status=$?
  [[ $status -eq 0 ]] || fail "$run run exited $status: $output"
  [[ "$output" == *"installed quillora-desktop $version under $root" ]] ||
    fail "$run run printed: $output"

  [[ "$(readlink "$root/current")" == "versions/$version" ]] ||
    fail "current -> $(readlink "$root/current"), not versions/$version"
  [[ "$(ls "$root/versions")" == "$version" ]] || fail "versions/ holds $(ls "$root/versions")"
  for program in quillora-desktop tessiva; do
    installed="$root/versions/$version/bin/$program"
    [[ -x "$installed" ]] || fail "$installed is missing or not executable"
    cmp -s "$installed" "$build_dir/bin/$program" || fail "$installed differs from the build's"
  done
  for icon in "$repo_root"/native/data/icons/*.png; do
    cmp -s "$icon" "$root/current/share/icons/${icon##*/}" || fail "icon ${icon##*/} differs"
  done
  # What the updater requires of a per-user root: private to its owner.
  for dir in "$root" "$root/versions"; do
    [[ "$(stat -c %a "$dir")" == 755 ]] || fail "$dir has mode $(stat -c %a "$dir")"
  done
  leftovers="$(find "$root" -maxdepth 1 -name '.*')"
  [[ -z "$leftovers" ]] || fail "left behind: $leftovers"

  launcher="$home/.local/bin/quillora-desktop"
  program="$root/versions/$version/bin/quillora-desktop"
  [[ "$(readlink -f "$launcher")" == "$(readlink -f "$program")" ]] ||
    fail "$launcher resolves to $(readlink -f "$launcher")"
  entry="$home/.local/share/applications/top.pelmor.quillora.desktop.desktop"
  grep -qxF "Exec=$root/current/bin/quillora-desktop" "$entry" ||
    fail "$entry has no Exec line for current"
  icon_path="$(sed -n 's/^Icon=//p' "$entry")"
  [[ -f "$icon_path" ]] || fail "$entry names a missing icon $icon_path"
done
echo "install-user_test: installed $version from $(basename "$artifact")"
