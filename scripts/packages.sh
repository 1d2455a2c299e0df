# shellcheck shell=sh disable=SC2034 # the lists are used by the scripts that source this
# The Debian packages of each purpose, and the one way the scripts install
# them. Sourced (POSIX sh) by demo.sh and install-deps.sh; a new need goes on
# the list of the purpose that has it.

# Building the door and the form: the compiler, the build tools, and what the
# build links or reads (ncursesw; libpng's and ALSA's headers, for the
# libraries the door loads when it uses them; console-data's 8 x 16 font,
# made into a table at build time; scdoc for the man pages, which the
# configuration makes).
PACKAGES_BUILD="cmake make g++ pkg-config libncurses-dev libpng-dev zlib1g-dev libasound2-dev \
console-data scdoc"

# What the door loads when it runs: libasound2 for --speaker=alsa, libpng16-16
# for --format=png and --publish (both with dlopen, so no link names them).
PACKAGES_DOOR_RUNTIME="libasound2 libpng16-16"

# The composer, mivonews-compose: Markdown with GitHub's extensions
# (cmark-gfm and its extensions), feeds (libxml2), fetching them (libcurl),
# the spelling of other scripts in code page 437 (ICU), pictures as block art
# (libchafa, with glib's headers, which its pkg-config file needs and its
# package does not pull in) and their decoders (libpng, libjpeg-turbo,
# giflib, libwebp). The demo builds the door only, and the configuration goes
# on without them (compose is then left out), so they stay off its list.
PACKAGES_COMPOSER="libcmark-gfm-dev libcmark-gfm-extensions-dev libxml2-dev libcurl4-openssl-dev \
libicu-dev libchafa-dev libglib2.0-dev libpng-dev libjpeg62-turbo-dev libgif-dev libwebp-dev"

# The tests, the benchmarks and the package build: GoogleTest, Google
# Benchmark, libvterm (the emulator's yardstick), the programs the end-to-end
# tests run as callers, BBSes and browsers (openssl makes compose's test
# server its certificate), and what checks the package.
PACKAGES_TEST="python3 libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev \
tmux valgrind strace git zsh man-db file dpkg-dev lintian \
socat picocom inetutils-telnet ser2net python3-pil chromium fonts-dejavu-core \
openssl"

# The Windows cross build (mingw-w64, GoogleTest's sources) and its tests under wine.
PACKAGES_WINDOWS="g++-mingw-w64-x86-64-posix googletest wine64"

# The sanitizer build and the fuzz targets: clang, and then its runtimes (see
# clang_runtime).
PACKAGES_SANITIZERS="clang"

# The sanitizer and libFuzzer runtimes of the clang that is installed: their
# package carries clang's major version, which differs from release to release.
clang_runtime() {
  major=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
  [ -n "$major" ] && echo "libclang-rt-$major-dev"
}

# Another install may be going on (unattended upgrades, a second terminal):
# apt waits this long for dpkg's lock instead of failing at once.
APT_LOCK_WAIT=300
APT_GET="apt-get -o DPkg::Lock::Timeout=$APT_LOCK_WAIT"

# dpkg's state of each package, as words with a leading blank:
#   missing_of PKG...     not installed (never, removed, or only its configuration left)
#   unfinished_of PKG...  unpacked or half done: an install is at work on it, or
#                         was cut short. Not missing: apt, once it has dpkg's lock,
#                         finds it finished by that install, or finishes it itself
#                         (configures it; unpacks again only what was half unpacked).
# A package waiting only for triggers is configured: it counts as installed.
package_state() {
  dpkg-query -W -f='${db:Status-Status}\n' "$1" 2>/dev/null | sort -u | head -n 1
}
missing_of() {
  for p in "$@"; do
    case $(package_state "$p") in
      installed | triggers-awaited | triggers-pending | unpacked | half-configured | half-installed) ;;
      *) printf ' %s' "$p" ;;
    esac
  done
}
unfinished_of() {
  for p in "$@"; do
    case $(package_state "$p") in
      unpacked | half-configured | half-installed) printf ' %s' "$p" ;;
    esac
  done
}

# apt-get update; it takes the lists' lock, for which apt's lock timeout does
# not wait (apt 2.6): another update holding it is waited for here.
apt_update() {
  waited=0
  while :; do
    status=0
    out=$($APT_GET update -qq 2>&1) || status=$?
    case $status:$out in
      0:*) break ;;
      *"Could not get lock"*) [ "$waited" -lt "$APT_LOCK_WAIT" ] || break ;;
      *) break ;;
    esac
    [ "$waited" -gt 0 ] || echo "Waiting for another apt-get update to end..."
    sleep 5
    waited=$((waited + 5))
  done
  [ -z "$out" ] || printf '%s\n' "$out" >&2
  return "$status"
}

# install_packages "WHY" [apt-get install options] -- PKG...
# Installs what of PKG is missing and finishes what is half installed. The
# first line says what and why. Without root: the exact command, and status 1.
install_packages() {
  why=$1
  shift
  options=""
  while [ "$1" != "--" ]; do
    options="$options $1"
    shift
  done
  shift
  missing=$(missing_of "$@")
  unfinished=$(unfinished_of "$@")
  [ -n "$missing$unfinished" ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    [ -z "$missing" ] || echo "Missing packages ($why):$missing" >&2
    [ -z "$unfinished" ] || echo "Installed but not yet configured (an install is going on or was cut short):$unfinished" >&2
    if [ -n "$missing" ]; then
      echo "Run: sudo apt-get update && sudo apt-get install -y$options$missing$unfinished" >&2
    else
      echo "Run: sudo apt-get install -y$options$unfinished" >&2
    fi
    return 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if [ -n "$missing" ]; then
    echo "Installing $why:$missing (and what they depend on)${unfinished:+; finishing:$unfinished}"
    [ -n "${apt_updated:-}" ] || apt_update || return
    apt_updated=1
  else
    echo "Finishing the install of$unfinished ($why), when dpkg is free"
  fi
  # shellcheck disable=SC2086 # word lists on purpose
  $APT_GET install -y -q $options $missing $unfinished
}
