#!/usr/bin/env bash
# The window program loses its display while it records: on a virtual display of its own
# (Xvfb), against its built-in simulated encoder, a debug recording is started with the keys
# and the mouse, then the display server is killed. The program must end with status 1 (the
# window system's), its session and simulated encoder stopped first: nothing about invalid
# types on standard error (the session's thread queueing reports while the process is taken
# down), the recording whole (every row with all its fields), and the simulated encoder's link
# removed.
# Skipped (77) without Xvfb or xdotool. Usage: lost_display.sh PATH-TO-turnscope
set -u
prog=$1
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool here"; exit 77; }
done
work=$(mktemp -d)
xvfb="" run=""
cleanup() {
    [ -n "$run" ] && kill -KILL "$run" 2>/dev/null
    [ -n "$xvfb" ] && kill -KILL "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- standard error:"
    cat "$work/err" 2>/dev/null
    exit 1
}
# Waits up to 60 s (a busy machine) until the command succeeds.
await() {
    local i
    for ((i = 0; i < 600; ++i)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# A display of its own: Xvfb picks a free number and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 1400x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
await test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$work/display")
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# A copy of the program in a folder of its own: the recording lands beside it.
mkdir "$work/bin"
cp "$prog" "$work/bin/turnscope"
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
# A service log of its own.
export XDG_DATA_HOME=$work/data
"$work/bin/turnscope" --simulate --rpm 6 --startup-status 0 --frame-log "$work/frames" \
    >"$work/out" 2>"$work/err" &
run=$!
link=/tmp/turnscope-sim-$run

# Found and polled: "d" (64) in the frame log. The window is up by then.
polled() { grep -q $'\t64$' "$work/frames" 2>/dev/null; }
await polled || fail "the program did not poll the simulated encoder"
await xdotool search --name '^Turnscope for Vemra-2' >/dev/null 2>&1 || fail "no window"
[ -L "$link" ] || fail "no link $link while the simulated encoder runs"

# The recording row (Ctrl+A), then its box (at 15,518 in the window, which stands at 0,0).
csv() { ls "$work"/bin/TEST_*.csv 2>/dev/null | head -n 1; }
rows() { local f; f=$(csv); [ -n "$f" ] && echo $(($(wc -l <"$f") - 1)) || echo 0; }
recorded() { [ "$(rows)" -ge 3 ]; }
xdotool mousemove 300 300 key ctrl+a
sleep 0.5
xdotool mousemove 15 518 click 1
await recorded || fail "the recording did not start"

# The display goes.
kill -KILL "$xvfb"
wait "$xvfb" 2>/dev/null
xvfb=""
for ((i = 0; i < 600; ++i)); do
    kill -0 "$run" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$run" 2>/dev/null && fail "the program went on without its display"
wait "$run"
status=$?
run=""

[ "$status" -eq 1 ] || fail "exit status $status, not 1"
# Every line holds the header's number of fields.
awk -F';' 'NR == 1 { n = NF } NF != n { bad = 1 } END { exit bad }' "$(csv)" ||
    fail "a row of the recording is not whole: $(tail -n 1 "$(csv)")"
grep -qi "invalid type" "$work/err" && fail "it spoke of invalid types"
[ -e "$link" ] || [ -L "$link" ] && fail "the simulated encoder's link $link is left"
echo "ok: ended with status 1 after $(rows) rows, its session and simulated encoder stopped"
exit 0
