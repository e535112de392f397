#!/usr/bin/env bash
# Installs a built tree into a scratch prefix and checks what a desktop system needs from it:
# the three programs, runnable from where they were installed; the command-line tool's
# manual page; a valid desktop entry that starts one of them; the icon it names, as SVG and
# as PNGs of the sizes their folders claim; and no development files.
# Usage: check_install.sh CMAKE BUILD_DIR VERSION
set -uo pipefail

cmake=$1
build=$2
version=$3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! "$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1; then
    cat "$prefix.log"
    rm -f "$prefix.log"
    echo "FAIL: cmake --install $build failed"
    exit 1
fi
rm -f "$prefix.log"

# --- programs
for prog in turnscope turnscope-sim turnscope-cli; do
    [ -f "$prefix/bin/$prog" ] && [ -x "$prefix/bin/$prog" ] ||
        fail "bin/$prog missing or not executable"
done
if [ -x "$prefix/bin/turnscope" ]; then
    out=$("$prefix/bin/turnscope" --version 2>&1)
    [ "$out" = "turnscope $version" ] ||
        fail "installed turnscope --version printed '$out', expected 'turnscope $version'"
fi
if [ -x "$prefix/bin/turnscope-cli" ]; then
    out=$("$prefix/bin/turnscope-cli" --version 2>&1)
    [ "$out" = "turnscope-cli $version" ] ||
        fail "installed turnscope-cli --version printed '$out', expected 'turnscope-cli $version'"
fi
# The report's PDF writer that turnscope-cli runs.
[ -x "$prefix/libexec/turnscope/turnscope-pdf" ] || fail "libexec/turnscope/turnscope-pdf missing"
man_page=$prefix/share/man/man1/turnscope-cli.1.gz
if [ ! -f "$man_page" ]; then
    fail "share/man/man1/turnscope-cli.1.gz missing"
elif ! gzip -dc "$man_page" | grep -q '^\.TH TURNSCOPE-CLI 1'; then
    fail "turnscope-cli.1.gz is no compressed manual page"
fi
if [ -x "$prefix/bin/turnscope-sim" ]; then
    out=$("$prefix/bin/turnscope-sim" --help 2>&1) && [[ "$out" == "Usage: turnscope-sim"* ]] ||
        fail "installed turnscope-sim --help failed or printed no usage"
fi

# --- desktop entry
desktop=$prefix/share/applications/turnscope.desktop
icon_name=""
if [ ! -f "$desktop" ]; then
    fail "share/applications/turnscope.desktop missing"
else
    first=$(grep -v -e '^#' -e '^[[:space:]]*$' "$desktop" | head -n 1)
    [ "$first" = "[Desktop Entry]" ] || fail "desktop entry starts with '$first'"
    key() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }
    [ "$(key Type)" = "Application" ] || fail "desktop Type is '$(key Type)'"
    [ "$(key Name)" = "Turnscope" ] || fail "desktop Name is '$(key Name)'"
    [ -n "$(key Comment)" ] || fail "desktop entry has no Comment"
    [ "$(key Terminal)" = "false" ] || fail "desktop Terminal is '$(key Terminal)'"
    exec_prog=$(key Exec)
    exec_prog=${exec_prog%% *}
    [ -n "$exec_prog" ] && [ -x "$prefix/bin/$exec_prog" ] ||
        fail "desktop Exec '$(key Exec)' names no installed program"
    categories=$(key Categories)
    [ -n "$categories" ] && [[ "$categories" == *";" ]] ||
        fail "desktop Categories '$categories' empty or not ';'-terminated"
    icon_name=$(key Icon)
    [ -n "$icon_name" ] || fail "desktop entry has no Icon"
    if command -v desktop-file-validate >/dev/null 2>&1; then
        desktop-file-validate "$desktop" || fail "desktop-file-validate rejected the entry"
    else
        echo "note: desktop-file-validate not installed; content checks only"
    fi
fi

# --- icons (named by the desktop entry)
icon_name=${icon_name:-turnscope}
icons=$prefix/share/icons/hicolor
svg=$icons/scalable/apps/$icon_name.svg
if [ ! -f "$svg" ]; then
    fail "scalable/apps/$icon_name.svg missing"
else
    grep -q '<svg' "$svg" || fail "$icon_name.svg holds no <svg> element"
fi
# Big-endian 32-bit integer at a byte offset of a file.
be32() { od -An -tu1 -j "$2" -N4 "$1" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'; }
for n in 16 32 48 64 128 256; do
    png=$icons/${n}x${n}/apps/$icon_name.png
    if [ ! -f "$png" ]; then
        fail "${n}x${n}/apps/$icon_name.png missing"
        continue
    fi
    magic=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
    if [ "$magic" != "89504e470d0a1a0a" ]; then
        fail "${n}x${n}/apps/$icon_name.png is not a PNG"
        continue
    fi
    w=$(be32 "$png" 16)
    h=$(be32 "$png" 20)
    [ "$w" = "$n" ] && [ "$h" = "$n" ] || fail "${n}x${n}/apps/$icon_name.png is ${w}x${h}"
done

# --- nothing for developers
for dir in include lib lib64 share/cmake; do
    [ -e "$prefix/$dir" ] && fail "development files installed under $dir/: $(cd "$prefix" && find "$dir" -type f | head -n 3 | tr '\n' ' ')"
done

if [ "$failures" -ne 0 ]; then
    echo "install check: $failures problem(s)"
    exit 1
fi
echo "install check: programs, desktop entry and icons in place"
