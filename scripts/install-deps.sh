#!/bin/sh
# Installs the Debian packages of every purpose when missing: the build, the
# door's own libraries, the composer, the tests, the Windows cross build and
# the sanitizer build. Without root it prints the exact command to run instead.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh

# shellcheck disable=SC2086 # word lists on purpose
install_packages "for the build and every test" -- $PACKAGES_BUILD $PACKAGES_DOOR_RUNTIME \
  $PACKAGES_COMPOSER $PACKAGES_TEST $PACKAGES_WINDOWS $PACKAGES_SANITIZERS ||
  { command -v clang >/dev/null || echo "(then this script again, for clang's runtimes)" >&2; exit 1; }
runtime=$(clang_runtime) || { echo "clang is not installed or gives no version" >&2; exit 1; }
install_packages "for the sanitizer build and the fuzz targets" -- "$runtime"
