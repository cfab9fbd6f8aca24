#!/bin/bash
# The recommended setting chosen on one batch of the photo set and confirmed
# on the other: bench_photos on batch 1, then on batch 2, every stroke kind,
# the robot, the peers (grabCut, watershed) and the settings compared in
# docs/colour-models.md; one table per batch on standard output.
#
#   bench/photo_batches.sh BUILD [PHOTOS] [--jobs N] [--peer-cache FILE]
#
# BUILD holds bench_photos (a release build configured with OpenCV for the
# peers); PHOTOS defaults to $KORVALIS_PHOTOS_GT. Photos run --jobs at a time
# (default 4): quality figures do not depend on it, times do (the tables mark
# them); the peers' results are kept in the cache file (default
# BUILD/photo-peers.txt) and computed once per photo. Times per request for
# the comparison with grabCut: bench_photos --jobs 1 --no-robot --limit 10.
set -euo pipefail
usage() { echo "usage: $0 BUILD [PHOTOS] [--jobs N] [--peer-cache FILE]" >&2; exit 2; }
[ $# -ge 1 ] || usage
build=$1
shift
photos=${KORVALIS_PHOTOS_GT:-}
jobs=4
cache=
while [ $# -gt 0 ]; do
    case $1 in
        --jobs) [ $# -ge 2 ] || usage; jobs=$2; shift 2 ;;
        --peer-cache) [ $# -ge 2 ] || usage; cache=$2; shift 2 ;;
        -*) usage ;;
        *) photos=$1; shift ;;
    esac
done
[ -n "$photos" ] || { echo "$0: no photo set (give PHOTOS or set KORVALIS_PHOTOS_GT)" >&2; exit 2; }
[ -x "$build/bench_photos" ] || { echo "$0: $build/bench_photos: not built" >&2; exit 1; }
cache=${cache:-$build/photo-peers.txt}
settings=(
    "name=lambda 0"
    "name=lambda 0 + keep,keep=1"
    "name=likelihood 10 r0 + keep,model=likelihood,lambda=10,keep=1"
    "name=likelihood 10 r1 + keep,model=likelihood,lambda=10,refine=1,keep=1"
    "name=likelihood 5 r0 + keep,model=likelihood,lambda=5,keep=1"
    "name=likelihood 5 r1 + keep,model=likelihood,lambda=5,refine=1,keep=1"
    "name=likelihood 7 r1 + keep,model=likelihood,lambda=7,refine=1,keep=1"
    "name=preset best,preset=best"
)
args=()
for s in "${settings[@]}"; do args+=(--setting "$s"); done
for batch in 1 2; do
    echo "== batch $batch"
    "$build/bench_photos" --dir "$photos" --batch "$batch" --kinds ring,sparse,scribble,multi \
        --peers --peer-cache "$cache" --jobs "$jobs" "${args[@]}"
done
