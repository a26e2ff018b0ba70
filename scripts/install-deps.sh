#!/usr/bin/env bash
# Installs what the program needs, then the web tree's npm modules.
# Idempotent and quick when everything is present: it asks dpkg first and
# touches apt only when a package is missing.
#
#   install-deps.sh --run    building and running the program (make run)
#   install-deps.sh --test   that and what every test needs (make test; the
#                            default)
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

with_tests=1
case "${1:-}" in
  --run) with_tests=0 ;;
  --test | "") with_tests=1 ;;
  *)
    echo "usage: install-deps.sh [--run | --test]" >&2
    exit 2
    ;;
esac

toolchain_packages=(build-essential cmake ninja-build pkgconf)
library_packages=(
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev libdbusmenu-glib-dev libnotify-dev
  libsecret-1-dev libcurl4-openssl-dev libssl-dev libsodium-dev libarchive-dev
  libsqlite3-dev libbrotli-dev zlib1g-dev uuid-dev libre2-dev libicu-dev
  nlohmann-json3-dev libfmt-dev libasio-dev libcpp-httplib-dev libpng-dev
)
# scripts/build.sh builds the test binaries and benchmarks with the program
# (and the stand-in Hub links GoogleTest), so their libraries are build needs.
build_test_packages=(googletest libgtest-dev libgmock-dev libbenchmark-dev)
# make run without a display: xvfb-run (which needs xauth, only a Recommends
# of xvfb) and dbus-run-session. The interface is Chinese first, and a bare
# Debian has no font with its glyphs, nor one with the emoji of its empty
# and failed states.
run_packages=(xvfb xauth dbus dbus-daemon dbus-bin fonts-noto-cjk fonts-noto-color-emoji)
# The tests' own: the fuzz build's clang, the keyring, X tools, the browser
# tests' Chromium and the WebKit driver, the command-line tools of fixtures,
# and the CJK and emoji fonts the screenshot baselines were drawn with.
test_packages=(
  clang-14 lld-14 libclang-rt-14-dev dbus-x11 gnome-keyring libglib2.0-bin xdotool xclip
  trayer imagemagick minisign openssl webkit2gtk-driver chromium sqlite3 desktop-file-utils
  clang-format-14 clang-tidy-14 fonts-noto-cjk fonts-noto-color-emoji
)
# Installed with their Recommends: WebKit's GL drivers and portal come that way.
packages=("${toolchain_packages[@]}" "${library_packages[@]}" "${build_test_packages[@]}"
  "${run_packages[@]}")
if ((with_tests)); then
  packages+=("${test_packages[@]}")
fi

missing_packages() {
  local pkg status
  for pkg in "${packages[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
    if [[ "$status" != "install ok installed" ]]; then
      printf '%s\n' "$pkg"
    fi
  done
}

install_debian_packages() {
  local -a missing
  mapfile -t missing < <(missing_packages)
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  echo "install-deps: installing Debian packages: ${missing[*]}"
  local -a as_root=()
  if [[ "$(id -u)" != 0 ]]; then
    as_root=(sudo)
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update </dev/null
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --install-recommends "${missing[@]}" </dev/null
  mapfile -t missing < <(missing_packages)
  if ((${#missing[@]} != 0)); then
    echo "install-deps: still missing after apt-get install: ${missing[*]}" >&2
    return 1
  fi
}

# Node.js and npm come with the machine image from outside Debian; Debian's
# npm conflicts with that nodejs, so it is checked here and never installed.
check_node() {
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    echo "install-deps: node (>= 20) and npm are required and not on PATH" >&2
    return 1
  fi
  local version major
  version="$(node --version)"
  major="${version#v}"
  major="${major%%.*}"
  if ! [[ "$major" =~ ^[0-9]+$ ]] || ((major < 20)); then
    echo "install-deps: node >= 20 is required, found ${version}" >&2
    return 1
  fi
}

# npm writes node_modules/.package-lock.json on every install, so it is the
# stamp of the last install: reinstall when it is missing or older than the lock.
install_web_modules() {
  local web="$repo_root/web"
  [[ -f "$web/package-lock.json" ]] || return 0
  local stamp="$web/node_modules/.package-lock.json"
  if [[ -f "$stamp" && ! "$web/package-lock.json" -nt "$stamp" ]]; then
    return 0
  fi
  echo "install-deps: npm ci in web/"
  (cd "$web" && npm ci --no-audit --no-fund </dev/null)
}

install_debian_packages
check_node
install_web_modules
