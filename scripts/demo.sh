#!/bin/sh
# The demo: installs what is missing, builds only the door, and starts a local
# session on the demo pages. JOBS sets the build's parallelism (default: all
# cores); further words are passed to the door (for example --speaker=none).
set -eu
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}

sh scripts/install-deps.sh
cmake -S . -B build
cmake --build build -j"$JOBS" --target mivonews
cd demo
exec ../build/src/viewer/mivonews '!' "$@"
