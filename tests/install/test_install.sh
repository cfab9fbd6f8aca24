#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks the tree: both
# programs, a valid desktop entry naming them and their icon, AppStream
# metainfo that appstreamcli accepts, naming that entry and the programs'
# version, the manual pages
# compressed (korvalis.1 naming every command of the window's menus,
# korvalis-segment.1 every option of --help and every exit status of the
# source), the package's copyright file, and a .deb built by CPack holding the
# same files (passing lintian without errors where lintian is installed).
# Usage: test_install.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
source=$2
tmp=$(mktemp -d /tmp/korvalis-install-XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

prefix="$tmp/prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
    cat "$tmp/install.log"
    fail "cmake --install failed"
    exit 1
fi

expected=(
    bin/korvalis
    bin/korvalis-segment
    share/applications/korvalis.desktop
    share/icons/hicolor/scalable/apps/korvalis.svg
    share/metainfo/org.example.korvalis.metainfo.xml
    share/man/man1/korvalis.1.gz
    share/man/man1/korvalis-segment.1.gz
    share/doc/korvalis/copyright
    share/doc/korvalis/changelog.gz
)
for f in "${expected[@]}"; do
    [ -f "$prefix/$f" ] || fail "$f not installed"
done
for f in bin/korvalis bin/korvalis-segment; do
    [ -x "$prefix/$f" ] || fail "$f not executable"
done
# Nothing else: no test programs, benchmarks or libraries.
extra=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort | comm -23 - <(printf '%s\n' "${expected[@]}" | sort))
[ -z "$extra" ] || fail "unexpected files installed: $extra"

# Desktop entry: the program and icon it names are the installed ones, and it
# opens images.
desktop="$prefix/share/applications/korvalis.desktop"
exec_line=$(grep '^Exec=' "$desktop")
[ "${exec_line%% *}" = "Exec=korvalis" ] || fail "desktop entry runs '$exec_line'"
grep -q '^Icon=korvalis$' "$desktop" || fail "desktop entry's icon is not korvalis"
for mime in image/png image/jpeg image/bmp image/tiff; do
    grep '^MimeType=' "$desktop" | tr ';=' '\n\n' | grep -qx "$mime" || fail "MimeType lacks $mime"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the entry"
else
    echo "note: desktop-file-validate not found; the entry's syntax was not validated"
fi
# AppStream metainfo: valid (without network look-ups), launching the
# installed desktop entry, its release the version the programs print.
metainfo="$prefix/share/metainfo/org.example.korvalis.metainfo.xml"
grep -q '<launchable type="desktop-id">korvalis.desktop</launchable>' "$metainfo" ||
    fail "metainfo does not launch korvalis.desktop"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/korvalis" --version | sed -n 's/^korvalis //p')
[ -n "$version" ] || fail "installed korvalis --version printed no version"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo's release is not version $version"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate rejects the metainfo"
else
    echo "note: appstreamcli not found; the metainfo was not validated"
fi
head -c 200 "$prefix/share/icons/hicolor/scalable/apps/korvalis.svg" | grep -q '<svg' ||
    fail "icon is not an SVG file"

# Manual pages: gzip at its best compression, without a name or time stamp
# in the header (reproducible), as Debian wants them.
for p in korvalis.1.gz korvalis-segment.1.gz; do
    f="$prefix/share/man/man1/$p"
    [ -f "$f" ] || continue
    gzip -t "$f" 2>/dev/null || fail "$p is not gzip-compressed"
    header=$(od -An -tx1 -N10 "$f" | tr -d ' \n')
    [ "${header:6:2}" = "00" ] || fail "$p's gzip header holds a name or comment (flags ${header:6:2})"
    [ "${header:8:8}" = "00000000" ] || fail "$p's gzip header holds a time stamp"
    [ "${header:16:2}" = "02" ] || fail "$p was not compressed at the best level"
done

# The window's manual page names every command of its menus (the labels in
# the source; the crayon menu is never attached, the refinement choices are
# numbers).
page="$prefix/share/man/man1/korvalis.1.gz"
text=$(zcat "$page" | sed 's/\\-/-/g; s/\\(->/→/g')
labels=$(grep -ohE 'Append(CheckItem|RadioItem|SubMenu)?\((ID_[A-Z_]+|[a-z]+), "[^"]+"' \
             "$source"/app/my_frame.cpp "$source"/app/colour_menu.cpp "$source"/app/frame_labels.cpp |
         sed -E 's/.*"([^"]+)"/\1/; s/\\t.*//; s/&//g' | grep -v '^Crayon ' | sort -u)
[ -n "$labels" ] || fail "no menu labels read from the source"
while IFS= read -r label; do
    grep -qiF -- "$label" <<<"$(tr '\n' ' ' <<<"$text" | tr -s ' ')" ||
        fail "korvalis.1 does not name the menu command '$label'"
done <<<"$labels"

# The tool's manual page: every option --help lists, every exit status the
# source defines.
page="$prefix/share/man/man1/korvalis-segment.1.gz"
text=$(zcat "$page" | sed 's/\\-/-/g')
help=$("$prefix/bin/korvalis-segment" --help) || fail "installed korvalis-segment --help failed"
options=$(printf '%s\n' "$help" | grep -E '^  -' | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u)
[ -n "$options" ] || fail "no options read from --help"
for option in $options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$text" || fail "korvalis-segment.1 does not name $option"
done
statuses=$(grep -oE 'constexpr int EXIT_[A-Z_]+ = [0-9]+' "$source/tools/korvalis_segment.cpp" | grep -oE '[0-9]+$' | sort -u)
[ -n "$statuses" ] || fail "no exit statuses found in the source"
exit_section=$(zcat "$page" | sed -n '/^\.SH EXIT STATUS/,/^\.SH /p')
for status in 0 $statuses; do
    grep -qx "\.B $status" <<<"$exit_section" || fail "korvalis-segment.1 does not list exit status $status"
done
count=$(grep -cE '^\.B [0-9]+$' <<<"$exit_section")
[ "$count" -eq $(( $(printf '%s\n' 0 $statuses | sort -u | wc -l) )) ] ||
    fail "korvalis-segment.1 lists $count exit statuses"
if command -v man >/dev/null; then
    for p in korvalis.1.gz korvalis-segment.1.gz; do
        warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$p" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$p: $warnings"
    done
fi

# The package.
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
    if cpack --config "$build/CPackConfig.cmake" -B "$tmp/package" >"$tmp/cpack.log" 2>&1; then
        deb=$(ls "$tmp"/package/*.deb 2>/dev/null | head -n 1)
        if [ -z "$deb" ]; then
            fail "cpack made no .deb"
        else
            listing=$(dpkg-deb -c "$deb")
            for f in "${expected[@]}"; do
                grep -q "\./usr/$f\$" <<<"$listing" || fail ".deb lacks /usr/$f"
            done
            dpkg-deb -f "$deb" Depends | grep -q 'libwx' || fail ".deb does not depend on the toolkit"
            if command -v lintian >/dev/null; then
                # Errors only: warnings and notes are reported but do not fail.
                if ! lintian --fail-on error --no-tag-display-limit "$deb" >"$tmp/lintian.log" 2>&1; then
                    cat "$tmp/lintian.log"
                    fail "lintian finds errors in the .deb"
                fi
            else
                echo "note: lintian not found; the package was not checked by it"
            fi
        fi
    else
        cat "$tmp/cpack.log"
        fail "cpack failed"
    fi
else
    echo "note: dpkg-deb or dpkg-shlibdeps not found; the package was not built"
fi

[ "$failures" -eq 0 ] && echo "install tree OK"
exit $((failures > 0))
