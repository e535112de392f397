#!/usr/bin/env bash
# The window program's command line as a user types it: --help and --version without a
# display, the window system's own options taken before ours, and a clear error (exit 2)
# for a wrong option. Usage: turnscope_options.sh PATH-TO-turnscope
set -u
prog=$1
fail=0
check() {  # description, expected exit status, pattern the output must match, command...
    local what=$1 want=$2 pattern=$3
    shift 3
    local out status
    out=$("$@" 2>&1)
    status=$?
    if [[ $status -ne $want ]] || ! grep -qE -- "$pattern" <<<"$out"; then
        echo "FAIL: $what: exit $status (wanted $want), output:"
        echo "$out" | head -n 20
        fail=1
    else
        echo "ok: $what"
    fi
}
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
check "--version without a display" 0 '^turnscope [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$' "$prog" --version
check "--help lists the simulator's options" 0 '--selfcal-ms' "$prog" --help
check "--help among the window system's options" 0 '--simulate' "$prog" -platform offscreen -reverse --help
check "an unknown option" 2 "^turnscope: Unknown option 'bogus'" "$prog" -platform offscreen --bogus
check "--port without its path" 2 "^turnscope: Missing value after '--port'" "$prog" -platform offscreen --port
check "a simulator option without --simulate" 2 'needs --simulate' "$prog" -platform offscreen --rpm 5
# The window system's options are taken; the program runs until SIGTERM ends it cleanly.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
check "the window system's options are taken" 0 '^' \
    timeout --preserve-status -s TERM 3 "$prog" -platform offscreen -style fusion -qwindowgeometry 800x600 \
    --port /nonexistent/port
exit $fail
