#!/usr/bin/env bash
# Builds Korvalis (installing what is missing) and starts it; arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DKORVALIS_TESTS=OFF >/dev/null
# compressed_files: the gzip-compressed manual pages and changelog that
# `cmake --install build` installs with the programs.
cmake --build "$root/build" -j"$(nproc)" --target korvalis korvalis-segment compressed_files
exec "$root/build/korvalis" "$@"
