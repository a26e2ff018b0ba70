#!/usr/bin/env bash
# First per-user installation of a release archive (later versions come
# through the updater):
#
#   scripts/install-user.sh quillora-desktop-<v>-linux-x86_64.tar.gz [--pubkey release.pub]
#
# ~/.local/opt/quillora-desktop/versions/<v>/, current -> versions/<v>,
# ~/.local/bin/quillora-desktop and a desktop entry that start it through
# `current`. With --pubkey the archive's .minisig is checked first.
set -euo pipefail

archive="${1:-}"
shift || true
pubkey=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --pubkey) pubkey="$2"; shift 2 ;;
    *) echo "install-user: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [[ -z "$archive" || ! -f "$archive" ]]; then
  echo "install-user: name the release archive" >&2
  exit 2
fi
if [[ -n "$pubkey" ]]; then
  minisign -V -p "$pubkey" -m "$archive" -x "$archive.minisig"
fi

# The whole listing, not `tar | head -n1`: once head has its line, tar's next
# name dies of SIGPIPE, which pipefail turns into this script's exit status.
listing="$(tar -tzf "$archive")"
top="${listing%%$'\n'*}"
top="${top%%/*}"
version="${top#quillora-desktop-}"
if [[ "$top" == "$version" || -z "$version" || "$version" == *..* ]]; then
  echo "install-user: $archive does not hold a quillora-desktop-<version>/ tree" >&2
  exit 1
fi

root="$HOME/.local/opt/quillora-desktop"
mkdir -p "$root/versions" "$HOME/.local/bin" "$HOME/.local/share/applications"
chmod 0755 "$root" "$root/versions"
staging="$(mktemp -d "$root/.staging-XXXXXX")"
trap 'rm -rf "$staging"' EXIT
tar -xzf "$archive" -C "$staging" --no-same-owner --no-same-permissions "$top"
rm -rf "$root/versions/$version"
mv "$staging/$top" "$root/versions/$version"
# Replace the link in one rename; `ln -sfn` would unlink first.
ln -s "versions/$version" "$root/.current-new"
mv -T "$root/.current-new" "$root/current"

ln -sfn "../opt/quillora-desktop/current/bin/quillora-desktop" "$HOME/.local/bin/quillora-desktop"
cat > "$HOME/.local/share/applications/top.pelmor.quillora.desktop.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Ravo
Exec=$root/current/bin/quillora-desktop
Icon=$root/current/share/icons/128x128.png
Terminal=false
Categories=Network;InstantMessaging;
StartupNotify=true
StartupWMClass=top.pelmor.quillora.desktop
ENTRY
echo "installed quillora-desktop $version under $root"
