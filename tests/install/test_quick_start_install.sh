#!/usr/bin/env bash
# The Quick start's build followed by an install: configures a fresh build
# folder with the options scripts/run.sh passes, builds only the targets it
# builds, then `cmake --install --prefix` into a temporary folder must succeed
# and give both programs, which answer --version there without a display.
# Usage: test_quick_start_install.sh SOURCE_DIR BUILD_DIR (BUILD_DIR is
# emptied first, as in a fresh clone).
set -uo pipefail
source=$1
build=$2
run_sh="$source/scripts/run.sh"
tmp=$(mktemp -d /tmp/korvalis-quick-start-XXXXXX)
trap 'rm -rf "$tmp"' EXIT

configure=$(grep -E '^cmake -S ' "$run_sh")
options=$(grep -oE -- '-D[A-Za-z_]+=[^ ]+' <<<"$configure")
targets=$(grep -E '^cmake --build ' "$run_sh" | grep -oE -- '--target .*' | sed 's/^--target //')
if [ -z "$configure" ] || [ -z "$targets" ]; then
    echo "FAIL: no cmake configure line or build targets found in $run_sh"
    exit 1
fi
for option in -DCMAKE_BUILD_TYPE=Release -DKORVALIS_TESTS=OFF; do
    grep -qx -- "$option" <<<"$options" || { echo "FAIL: run.sh no longer passes $option"; exit 1; }
done
echo "run.sh: $(tr '\n' ' ' <<<"$options")targets: $targets"

rm -rf "$build"
# shellcheck disable=SC2086 # the options and targets are separate words
if ! cmake -S "$source" -B "$build" $options >"$tmp/configure.log" 2>&1; then
    cat "$tmp/configure.log"
    echo "FAIL: configuring as run.sh does"
    exit 1
fi
# shellcheck disable=SC2086
if ! cmake --build "$build" -j"$(nproc)" --target $targets >"$tmp/build.log" 2>&1; then
    tail -n 40 "$tmp/build.log"
    echo "FAIL: building run.sh's targets"
    exit 1
fi
if ! cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    echo "FAIL: cmake --install after run.sh's build"
    exit 1
fi
failures=0
for program in korvalis korvalis-segment; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$tmp/prefix/bin/$program" --version 2>&1)
    status=$?
    [ "$status" -eq 0 ] && grep -qE "^$program [0-9]+\.[0-9]+\.[0-9]+$" <<<"$out" || {
        echo "FAIL: installed $program --version gave status $status: $out"
        failures=$((failures + 1))
    }
done
[ "$failures" -eq 0 ] && echo "install after the Quick start OK"
exit $((failures > 0))
