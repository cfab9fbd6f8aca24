#!/bin/sh
# Runs two builds of korvalis-segment on the same photos, settings and
# sequences of seed maps, and compares every output file byte for byte and
# standard output with the numbers of the timing lines masked. For a manual
# check of a change that must not move any result; the photos are read from
# PHOTOS (default ../shared/photos-gt beside the project) and never copied
# into the project. Needs ImageMagick's convert for the stroke files.
#
# Usage: bench/compare_outputs.sh OLD_TOOL NEW_TOOL OUT_DIR
# Each photo gets a sequence of seed maps made from its two stroke sets
# (sparse, sparse with the ring added, the ring alone, the ring with an Other
# stroke, that again, a Foreground stroke across the ring, the Background
# alone), so the runs take the full process, the half process, kept basins,
# removed seeds, a third class, split basins and a skipped map.
# Exit status 0 when every file and log is identical.
set -eu
[ $# -eq 3 ] || { echo "usage: $0 OLD_TOOL NEW_TOOL OUT_DIR" >&2; exit 2; }
old=$1
new=$2
out=$3
photos=${PHOTOS:-$(cd "$(dirname "$0")/../.." && pwd)/shared/photos-gt}
count=${COUNT:-8}
mkdir -p "$out/maps"

# Seed maps as binary PGMs (the strokes' bytes are already trimap values).
make_maps() {
    name=$1
    dir=$out/maps/$2
    mkdir -p "$dir"
    convert "$photos/strokes/$name-sparse.png" -depth 8 "pgm:$dir/sparse.pgm"
    convert "$photos/strokes/$name-ring.png" -depth 8 "pgm:$dir/ring.pgm"
    python3 - "$dir" <<'PY'
import sys
d = sys.argv[1]
def read(path):
    data = open(path, 'rb').read()
    parts = data.split(b'\n', 3)  # P5, size, maxval, pixels
    w, h = map(int, parts[1].split())
    return parts[0] + b'\n' + parts[1] + b'\n' + parts[2] + b'\n', w, h, bytearray(parts[3])
head, w, h, sparse = read(d + '/sparse.pgm')
_, _, _, ring = read(d + '/ring.pgm')
def write(name, px):
    open(d + '/' + name, 'wb').write(head + bytes(px))
union = bytearray(s if s else r for s, r in zip(sparse, ring))
write('1-sparse.pgm', sparse)
write('2-union.pgm', union)
write('3-ring.pgm', ring)
other = bytearray(ring)
for y in range(h // 10, h // 10 + 6):       # an Other stroke along the top
    for x in range(w // 8, w - w // 8):
        other[y * w + x] = 1
write('4-other.pgm', other)
write('5-other.pgm', other)
cross = bytearray(other)
for y in range(h):                          # Foreground across everything
    for x in range(w // 2 - 3, w // 2 + 3):
        cross[y * w + x] = 255
write('6-cross.pgm', cross)
write('7-background.pgm', bytearray(v if v == 100 else 0 for v in ring))  # one class: skipped
PY
}

files=0
logs=0
differ=0
# Photo names may hold spaces: one name a line, and the maps' folder named
# without them.
ls "$photos/images" | sed 's/\.jpg$//' | head -n "$count" >"$out/names"
while IFS= read -r name; do
    safe=$(printf '%s' "$name" | tr -c 'A-Za-z0-9_-' '_')
    make_maps "$name" "$safe"
    set -- "$out/maps/$safe"/[0-9]-*.pgm
    for setting in "--lambda 0" "--lambda 10" \
        "--colour-model likelihood --lambda 10 --refine 0" \
        "--colour-model likelihood --lambda 10 --refine 2"; do
        for keep in "" "--keep-strokes"; do
            tag=$(echo "$name $setting $keep" | tr -c 'A-Za-z0-9\n' '_')
            for side in old new; do
                tool=$old
                [ $side = new ] && tool=$new
                mkdir -p "$out/$side/$tag"
                # shellcheck disable=SC2086
                "$tool" $setting $keep -o "$out/$side/$tag" "$photos/images/$name.jpg" "$@" \
                    </dev/null >"$out/$side/$tag.log" 2>&1 || echo "exit $?" >>"$out/$side/$tag.log"
                # The timing lines' numbers vary from run to run.
                sed -E 's/[0-9]+\.[0-9]+ ?s/#s/g; s/[0-9]+(\.[0-9]+)? ?ms/#ms/g' \
                    "$out/$side/$tag.log" >"$out/$side/$tag.masked"
            done
            for f in "$out/old/$tag"/*; do
                files=$((files + 1))
                if ! cmp -s "$f" "$out/new/$tag/$(basename "$f")"; then
                    echo "differs: $f"
                    differ=$((differ + 1))
                fi
            done
            [ "$(ls "$out/old/$tag" | wc -l)" -eq "$(ls "$out/new/$tag" | wc -l)" ] ||
                { echo "file count differs: $tag"; differ=$((differ + 1)); }
            logs=$((logs + 1))
            if ! cmp -s "$out/old/$tag.masked" "$out/new/$tag.masked"; then
                echo "log differs: $tag"
                differ=$((differ + 1))
            fi
        done
    done
done <"$out/names"
echo "compared $files output files and $logs logs: $differ differ"
[ "$differ" -eq 0 ]
