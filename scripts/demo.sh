#!/bin/sh
# The demo: installs what building and running the door needs and is missing
# (nothing the tests need), builds only the door, and starts a local session
# on the demo pages. JOBS sets the build's parallelism (default: all cores);
# further words are passed to the door (for example --speaker=none).
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh
JOBS=${JOBS:-$(nproc)}

# shellcheck disable=SC2086 # word lists on purpose
install_packages "to build and run the door" --no-install-recommends -- \
  $PACKAGES_BUILD $PACKAGES_DOOR_RUNTIME
cmake -S . -B build -DMIVO_TESTS=OFF
cmake --build build -j"$JOBS" --target mivonews
cd demo
exec ../build/src/viewer/mivonews '!' "$@"
