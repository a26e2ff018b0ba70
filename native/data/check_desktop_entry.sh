#!/bin/sh
# The desktop entry validates, and an install into a scratch prefix puts the
# entry and the three icon sizes where desktops look for them.
# usage: check_desktop_entry.sh <configured .desktop file> <build dir>
set -eu
entry=$1
build=$2
desktop-file-validate "$entry"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
DESTDIR= cmake --install "$build" --prefix "$prefix" >/dev/null
test -f "$prefix/share/applications/top.pelmor.quillora.desktop.desktop"
for size in 32 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/top.pelmor.quillora.desktop.png"
  test -f "$icon"
  # PNG width and height, big-endian at bytes 16-23.
  dims=$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ' | sed 's/^ //')
  expected="0 0 $((size / 256)) $((size % 256)) 0 0 $((size / 256)) $((size % 256))"
  if [ "$dims" != "$expected" ]; then
    echo "$icon: size bytes $dims, expected $expected" >&2
    exit 1
  fi
done
grep -qx 'Icon=top.pelmor.quillora.desktop' "$prefix/share/applications/top.pelmor.quillora.desktop.desktop"
echo "desktop entry and icons ok"
