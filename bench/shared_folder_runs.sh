#!/usr/bin/env bash
# Pairs of korvalis-segment runs writing into one output folder at once, as
# batch users run several images in parallel: how many runs exit 0, and
# whether every file left in the folder is whole (the same bytes as a run
# alone writes). Each run writes result-000.pgm and basins.ppm of a 12 MP
# photo, so a run's clean-up of stale temporary files can meet the other
# run's write in progress.
#
# Usage: bench/shared_folder_runs.sh [KORVALIS_SEGMENT] [PAIRS]
#   KORVALIS_SEGMENT  the tool to run (default: build-rel/korvalis-segment)
#   PAIRS             pairs of each kind (default: 20)
# Build the tool first:
#   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DKORVALIS_TESTS=OFF
#   cmake --build build-rel -j6 --target korvalis-segment
#
# The pairs are started together, then staggered: the second run of pair i
# starts i/PAIRS of a lone run's time after the first, so the starts sweep
# over every phase of the first run (reading, segmenting, writing). A run's
# clean-up can meet the other's write only when it falls in that write; the
# lone run's phases printed first tell how narrow that window is. The inputs (a 4000 x 3000 PNG and a seed map of a few strokes) are generated
# into a temporary folder, removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=$(realpath "${1:-$root/build-rel/korvalis-segment}")
pairs=${2:-20}
[ -x "$tool" ] || { echo "no tool at $tool (see the usage above)" >&2; exit 2; }

work=$(mktemp -d /tmp/korvalis-shared-XXXXXX)
trap 'rm -rf "$work"' EXIT

# A photo-like picture: a lit background, a textured ellipse on it, noise
# everywhere; and seed strokes: Foreground (255) across the ellipse,
# Background (100) along the picture's edges.
python3 - "$work" <<'EOF'
import os, struct, sys, zlib

w, h = 4000, 3000
out = sys.argv[1]
cx, cy, rx, ry = 2000, 1500, 1100, 800

def table(base, spread):
    # byte -> base + noise in -spread..spread, clamped
    return bytes(max(0, min(255, base + (b % (2 * spread + 1)) - spread)) for b in range(256))

rows = []
for y in range(h):
    row = bytearray(w * 3)
    dy = (y - cy) / ry
    half = int(rx * (1 - dy * dy) ** 0.5) if abs(dy) < 1 else 0
    spans = [(0, cx - half, (90 + y // 40, 120 + y // 60, 150)),
             (cx - half, cx + half, (200 - y // 50, 120, 40 + y // 100)),
             (cx + half, w, (90 + y // 40, 120 + y // 60, 150))]
    for x0, x1, colour in spans:
        if x1 <= x0:
            continue
        for c in range(3):
            noise = os.urandom(x1 - x0).translate(table(colour[c], 12))
            row[3 * x0 + c:3 * x1:3] = noise
    rows.append(b"\0" + bytes(row))

def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))

with open(os.path.join(out, "photo.png"), "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n")
    f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
    f.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 1)))
    f.write(chunk(b"IEND", b""))

seeds = bytearray(w * h)
for y in range(cy - 300, cy + 300, 150):
    for t in range(8):
        seeds[(y + t) * w + cx - 700:(y + t) * w + cx + 700] = b"\xff" * 1400
for t in range(8):
    for y in (40 + t, h - 48 + t):
        seeds[y * w + 40:y * w + w - 40] = b"\x64" * (w - 80)
    for x in (40 + t, w - 48 + t):
        seeds[40 * w + x:(h - 40) * w + x:w] = b"\x64" * (h - 80)
with open(os.path.join(out, "seeds.pgm"), "wb") as f:
    f.write(b"P5\n%d %d\n255\n" % (w, h) + bytes(seeds))
EOF

run() {  # run DIR LOG: one run of the tool into DIR
    "$tool" -o "$1" "$work/photo.png" "$work/seeds.pgm" >/dev/null 2>"$2"
}

# What a run alone writes, and when: the clean-up (an unlocked file of the
# temporary's shape planted beforehand disappears), the first write (its
# first temporary file appears) and the end, in seconds from the start.
mkdir "$work/alone"
touch "$work/alone/.result-000.pgm.Stale1"
t0=$EPOCHREALTIME
run "$work/alone" "$work/alone.err" &
lone=$!
cleaned="" writing=""
shopt -s nullglob
while kill -0 "$lone" 2>/dev/null; do
    now=$EPOCHREALTIME
    [ -z "$cleaned" ] && [ ! -e "$work/alone/.result-000.pgm.Stale1" ] && cleaned=$now
    if [ -z "$writing" ]; then
        for temp in "$work/alone"/.*.??????; do
            [ "$temp" != "$work/alone/.result-000.pgm.Stale1" ] && writing=$now
        done
    fi
done
wait "$lone" || { cat "$work/alone.err" >&2; exit 1; }
t1=$EPOCHREALTIME
alone=$(echo "$t1 - $t0" | bc)
cleaned=$(echo "${cleaned:-$t0} - $t0" | bc)
writing=$(echo "${writing:-$t1} - $t0" | bc)
echo "tool: $tool"
echo "a run alone: $alone s (clean-up at $cleaned s, writing from $writing s)," \
     "writes $(ls "$work/alone" | tr '\n' ' ')"

# Checks the shared folder against the lone run; counts into the totals.
ok=0 failed=0 whole=0 broken=0 left=0
check() {
    for log in "$work/a.err" "$work/b.err"; do
        if [ "$(cat "$log.status")" = 0 ]; then
            ok=$((ok + 1))
        else
            failed=$((failed + 1))
            echo "  pair $1: $(head -n 1 "$log")"
        fi
    done
    for file in "$work/alone"/*; do
        if cmp -s "$file" "$work/shared/$(basename "$file")"; then
            whole=$((whole + 1))
        else
            broken=$((broken + 1))
            echo "  pair $1: $(basename "$file") is not the lone run's"
        fi
    done
    left=$((left + $(find "$work/shared" -name '.*' -type f | wc -l)))
}

for kind in together staggered; do
    ok=0 failed=0 whole=0 broken=0 left=0
    for i in $(seq 0 $((pairs - 1))); do
        case $kind in
        together) delay=0 ;;
        staggered) delay=$(echo "$alone * $i / $pairs" | bc -l) ;;
        esac
        rm -rf "$work/shared"
        mkdir "$work/shared"
        (if run "$work/shared" "$work/a.err"; then echo 0; else echo $?; fi >"$work/a.err.status") &
        first=$!
        sleep "$delay"
        (if run "$work/shared" "$work/b.err"; then echo 0; else echo $?; fi >"$work/b.err.status") &
        second=$!
        wait "$first" "$second"
        check "$i"
    done
    echo "$kind: $ok of $((2 * pairs)) runs exit 0 ($failed fail);" \
         "$whole of $((whole + broken)) files whole; $left temporary files left"
done
