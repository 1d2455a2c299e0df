#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
# Without root it prints the exact command to run instead.
set -eu
PACKAGES="cmake make g++ clang libclang-rt-14-dev pkg-config python3 libgtest-dev libgmock-dev \
libbenchmark-dev libncurses-dev tmux libvterm-dev libasound2-dev valgrind strace git zsh scdoc man-db file dpkg-dev lintian \
console-data libpng-dev zlib1g-dev python3-pil chromium fonts-dejavu-core"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages:$missing" >&2
  echo "Run: sudo apt-get update && sudo apt-get install -y$missing" >&2
  exit 1
fi
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq $missing
