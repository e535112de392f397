#!/usr/bin/env bash
# The Windows program's real serial path, end to end: turnscope.exe runs under wine (offscreen)
# with no port named on its command line, while the simulated encoder (turnscope-sim from a
# native build) serves a pseudo-terminal that wine maps to a COM port listed in the registry's
# serial-port map. The program must find the port there, open it as \\.\COMn, set 115200 bit/s,
# identify the encoder and poll it. The simulator's own summary is the proof, so the check
# does not depend on the window's inner workings.
#
# The program is given up to a minute and a half to open the port (starting a Qt program under
# wine takes long on a busy machine), then SECONDS (default 10) to identify and poll.
# Usage: serial_line_e2e.sh TURNSCOPE_EXE TURNSCOPE_SIM [SECONDS]
# Needs WINEPREFIX (and WINEPATH for the DLLs) as scripts/test-windows sets them.
# Exits 77 (skipped) without a simulator.
set -euo pipefail
exe=$1
sim=${2:-}
seconds=${3:-10}
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix}"
if [ -z "$sim" ] || [ ! -x "$sim" ]; then
    echo "skipped: no native turnscope-sim (scripts/test-windows builds one)"
    exit 77
fi

# A port number that no real port of this machine gets from wine.
number=${TURNSCOPE_TEST_COM:-40}
value='\Device\TurnscopeSim'
key='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
work=$(mktemp -d)
simpid=""
apppid=""
cleanup() {
    [ -n "$apppid" ] && kill "$apppid" 2>/dev/null && wait "$apppid" 2>/dev/null
    [ -n "$simpid" ] && kill "$simpid" 2>/dev/null && wait "$simpid" 2>/dev/null
    wine reg delete "$key" /v "$value" /f </dev/null >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$WINEPREFIX/dosdevices"
# The simulator keeps the COM link pointing at its pseudo-terminal (and removes it at exit).
"$sim" --baud 115200 --link "$WINEPREFIX/dosdevices/com$number" >"$work/sim.out" \
    2>"$work/sim.err" &
simpid=$!
for _ in $(seq 50); do
    [ -s "$work/sim.out" ] && break
    sleep 0.1
done
if [ ! -s "$work/sim.out" ]; then
    echo "FAIL: the simulator did not start"
    cat "$work/sim.err"
    exit 1
fi
echo "simulated encoder on $(head -n 1 "$work/sim.out") as COM$number"

# Wine lists no linked port in the serial-port map by itself.
wine reg add "$key" /v "$value" /t REG_SZ /d "COM$number" /f </dev/null >/dev/null
echo "serial-port map:"
wine reg query "$key" </dev/null | tr -d '\r' | sed -n 's/^ \+/  /p'

WINEQT_QPA_PLATFORM=offscreen wine "$exe" </dev/null >"$work/app.out" 2>&1 &
apppid=$!
# Opened: a process other than the simulator holds the pseudo-terminal's device.
pts=$(head -n 1 "$work/sim.out")
opened() {
    local holders
    # find fails on processes that end while it looks: only what it found counts.
    holders=$(find /proc/[0-9]*/fd -maxdepth 1 -lname "$pts" 2>/dev/null || true)
    holders=$(grep -v "^/proc/$simpid/" <<<"$holders" || true)
    [ -n "$holders" ]
}
for _ in $(seq 180); do
    opened && break
    kill -0 "$apppid" 2>/dev/null || break
    sleep 0.5
done
if opened; then
    echo "turnscope.exe opened COM$number"
else
    echo "turnscope.exe did not open COM$number within 90 s"
fi
sleep "$seconds"
if ! kill -0 "$apppid" 2>/dev/null; then
    wait "$apppid" && rc=0 || rc=$?
    apppid=""
    echo "FAIL: turnscope.exe ended by itself (exit $rc)"
    cat "$work/app.out"
    exit 1
fi
kill "$apppid"
wait "$apppid" 2>/dev/null || true
apppid=""

kill "$simpid"
wait "$simpid" || true
simpid=""
summary=$(grep "stopped;" "$work/sim.err" || true)
echo "${summary:-the simulator printed no summary}"
count() { sed -n "s/.* \([0-9]*\) $1.*/\1/p" <<<"$summary"; }
idents=$(count identifications)
polls=$(count "poll replies")
rate=$(sed -n 's/.*line at \([0-9]*\) bit\/s.*/\1/p' <<<"$summary")
fail=0
[ "${idents:-0}" -ge 1 ] || { echo "FAIL: the encoder was never identified"; fail=1; }
[ "${polls:-0}" -ge 10 ] || { echo "FAIL: only ${polls:-0} poll replies"; fail=1; }
[ "${rate:-0}" = 115200 ] || { echo "FAIL: the line ran at ${rate:-?} bit/s, not 115200"; fail=1; }
if [ "$fail" -ne 0 ]; then
    echo "turnscope.exe said:"
    cat "$work/app.out"
    exit 1
fi
echo "found through the serial-port map, identified and polled at 115200 bit/s"
