#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
# Without root it prints the exact command to run instead.
set -eu
PACKAGES="cmake make g++ clang pkg-config python3 libgtest-dev libgmock-dev \
libbenchmark-dev libncurses-dev tmux libvterm-dev libasound2-dev valgrind strace \
git zsh scdoc man-db file dpkg-dev lintian \
socat picocom inetutils-telnet ser2net \
console-data libpng-dev zlib1g-dev python3-pil chromium fonts-dejavu-core"

# mivonews-compose: Markdown (cmark), feeds (libxml2), fetching them (libcurl).
PACKAGES="$PACKAGES libcmark-dev libxml2-dev libcurl4-openssl-dev"

# The Windows cross build (mingw-w64, GoogleTest's sources) and its tests under wine.
PACKAGES="$PACKAGES g++-mingw-w64-x86-64-posix googletest wine64"

# The sanitizer and libFuzzer runtimes of the clang that is installed: their
# package carries clang's major version, which differs from release to release.
clang_runtime() {
  major=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
  [ -n "$major" ] && echo "libclang-rt-$major-dev"
}

missing_of() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || printf ' %s' "$p"
  done
}

install_missing() { # the missing packages, as one word list with a leading blank
  [ -z "$1" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages:$1" >&2
    echo "Run: sudo apt-get update && sudo apt-get install -y$1" >&2
    command -v clang >/dev/null || echo "(then this script again, for clang's runtimes)" >&2
    exit 1
  fi
  echo "Installing:$1"
  export DEBIAN_FRONTEND=noninteractive
  [ -n "${updated:-}" ] || apt-get update -qq
  updated=1
  # shellcheck disable=SC2086 # a word list on purpose
  apt-get install -y -qq $1
}

# shellcheck disable=SC2086 # a word list on purpose
install_missing "$(missing_of $PACKAGES)"
runtime=$(clang_runtime) || { echo "clang is not installed or gives no version" >&2; exit 1; }
install_missing "$(missing_of "$runtime")"
