#!/usr/bin/env bash
# Builds the Debian package and a staged install from a built tree, checks
# what they hold, and starts the installed binary in a terminal (tmux on a
# private socket) until it draws its first screen.
# Usage: check_package.sh <build dir>
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
socket="tarnwick-package-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The package.
(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$scratch"/tarnwick-dock_*_*.deb)
version=$(dpkg-deb -f "$deb" Version)
[[ "$(basename "$deb")" == "tarnwick-dock_${version}_$(dpkg --print-architecture).deb" ]] ||
  fail "package name $(basename "$deb")"
for program in zsh tmux nodejs; do
  dpkg-deb -f "$deb" Recommends | grep -qw "$program" || fail "Recommends lacks $program"
done
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
[[ -x "$root/usr/bin/tarnwick" ]] || fail "no usr/bin/tarnwick"
# Every shared library the program needs has its package in Depends (the
# static program needs none).
for library in $(objdump -p "$root/usr/bin/tarnwick" | awk '$1 == "NEEDED" {print $2}'); do
  case "$library" in
    libutf8proc.so.*) package=libutf8proc2 ;;
    libc.so.* | libm.so.*) package=libc6 ;;
    libstdc++.so.*) package=libstdc++6 ;;
    libgcc_s.so.*) package=libgcc-s1 ;;
    libasan.so.* | libubsan.so.*) continue ;; # a sanitizer build, never shipped
    *) fail "needs $library, which no Depends entry is for" ;;
  esac
  dpkg-deb -f "$deb" Depends | grep -qw "$package" || fail "Depends lacks $package for $library"
done
page=$(ls "$root"/usr/share/man/man1/tarnwick.1.gz)
[[ -f "$root/usr/share/doc/tarnwick-dock/copyright" ]] || fail "no copyright file"
[[ -f "$root/usr/share/doc/tarnwick-dock/changelog.gz" ]] || fail "no changelog"
# What Debian's own check says of the package that ships (the static
# build; a sanitizer build is never shipped): nothing but what the package
# overrides.
if [[ -z "$(objdump -p "$root/usr/bin/tarnwick" | awk '$1 == "NEEDED"')" ]]; then
  report=$(lintian --fail-on error,warning "$deb" 2>&1) ||
    fail "lintian: $(grep -v 'root privileges' <<<"$report")"
fi
warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
[[ -z "$warnings" ]] || fail "man page warnings: $warnings"
MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "Tarnwick Dock $version" || fail "man page without the version"

# A staged install, as `make install DESTDIR=...` does it.
DESTDIR="$scratch/stage" cmake --install "$build" --prefix /usr/local >/dev/null
[[ -x "$scratch/stage/usr/local/bin/tarnwick" ]] || fail "staged install lacks bin/tarnwick"
[[ -f "$scratch/stage/usr/local/share/man/man1/tarnwick.1.gz" ]] || fail "staged install lacks the man page"

# The installed binary draws its first screen.
mkdir -p "$scratch/home"
tmux -L "$socket" -f /dev/null new-session -d -x 120 -y 50 \
  "env -i HOME=$scratch/home TERM=xterm-256color $root/usr/bin/tarnwick"
for _ in $(seq 1 200); do
  if tmux -L "$socket" capture-pane -p 2>/dev/null | grep -q "Step 1: Choose Provider"; then
    tmux -L "$socket" send-keys q
    echo "1 passed, 0 failed"
    exit 0
  fi
  sleep 0.05
done
fail "the installed binary did not draw its first screen: $(tmux -L "$socket" capture-pane -p)"
