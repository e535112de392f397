# Shared by scripts/test-windows and scripts/package-windows (sourced, from the repository's
# top folder): the prebuilt Qt for Windows, the cross build and wine.

# The prebuilt Qt 6 for x86_64-w64-mingw32, kept beside the repository.
win_qt_archive=../shared/qt-mingw/qt6.4.2-mingw64.tar.xz
win_build=${TURNSCOPE_WINDOWS_BUILD:-build-win}

# Exits 0 with a clear message when the prebuilt Qt is not there: Windows is then skipped,
# never failed.
win_require_qt() {
    if [ ! -f "$win_qt_archive" ]; then
        echo "$1: skipped: no prebuilt Qt for Windows at $win_qt_archive" \
             "(see ../shared/qt-mingw/README.md)"
        exit 0
    fi
}

# The Qt version of the prebuilt Qt, from its archive's name, and of the host's Qt tools.
win_qt_version() {
    basename "$win_qt_archive" | sed -n 's/^qt\([0-9.]*[0-9]\)-.*/\1/p'
}
win_host_moc_version() {
    /usr/lib/qt6/libexec/moc -v 2>/dev/null | sed -n 's/^moc \([0-9.]*\)$/\1/p'
}

# Exits 0 with the reason when this system's Qt tools cannot build for the prebuilt Qt. A
# cross build runs the host's moc, rcc and uic (the prefix for Windows has none), and moc
# writes code for the Qt it comes from: a moc newer than Qt 6.4 includes
# <QtCore/qtmochelpers.h> and calls helpers that older Qt headers do not have, so every
# moc'ed file fails to compile. Debian 12 has Qt 6.4.2, the prefix's own version; Debian 13
# has Qt 6.8.
win_require_host_tools() {
    local target host
    target=$(win_qt_version)
    host=$(win_host_moc_version)
    if [ "${target%.*}" != "${host%.*}" ]; then
        echo "$1: skipped: the prebuilt Qt for Windows is Qt $target, and this system's Qt" \
             "tools (moc) are Qt ${host:-unknown}: a cross build needs the tools of the prefix's" \
             "own Qt version (a moc newer than Qt 6.4 writes code that includes" \
             "QtCore/qtmochelpers.h, which Qt 6.4 does not have). Debian 12 has Qt 6.4.2."
        exit 0
    fi
}

# Installs the cross compiler and wine, unpacks the Qt (again when the archive changed) and
# sets up the environment that runs the Windows programs under wine: a private wine prefix in
# the build folder, the Qt and MinGW DLLs on WINEPATH, Qt's variables passed through.
# Exits 0 (skipped) when this system's Qt tools do not fit the prebuilt Qt.
win_setup() {
    local caller=$1
    # The host's Qt tools first: without the right ones the cross compiler and wine are not
    # needed.
    scripts/deps
    win_require_host_tools "$caller"
    scripts/deps windows
    mkdir -p "$win_build"
    QTWIN=$(realpath "$win_build")/qt
    local stamp="$QTWIN/.unpacked-from"
    local id
    id=$(stat -c '%s %Y' "$win_qt_archive")
    if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$id" ]; then
        rm -rf "$QTWIN"
        mkdir -p "$QTWIN"
        tar -C "$QTWIN" -xJf "$win_qt_archive"
        echo "$id" >"$stamp"
    fi
    export QTWIN
    export WINEPREFIX
    WINEPREFIX=$(realpath "$win_build")/wineprefix
    # shellcheck source=/dev/null
    . "$QTWIN/run-wine-env.sh"
    # The MinGW runtime DLLs of the cross compiler installed here (its GCC version is part of
    # the folder's name: 12-posix on Debian 12, 14-posix on Debian 13).
    local runtime
    runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
    WINEPATH="Z:$(echo "$QTWIN/bin" | tr / '\\');Z:$(echo "$runtime" | tr / '\\')"
    WINEPATH+=";Z:\\usr\\x86_64-w64-mingw32\\lib"
    export WINEPATH
    export WINEDEBUG=-all
    # Wine writes a Windows file name to the disk in the character set of the Unix locale:
    # without a UTF-8 one (a brand-new system has none set) a name such as "Tomaž" cannot be
    # created at all.
    export LC_ALL=C.UTF-8
}

# Configures the cross build (Release, no sanitizers). Extra arguments go to cmake.
win_configure() {
    cmake -S . -B "$win_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="$QTWIN/mingw64-toolchain.cmake" \
          -DCMAKE_PREFIX_PATH="$QTWIN" -DTURNSCOPE_SANITIZE=OFF -DTURNSCOPE_BENCH=OFF "$@" \
          >/dev/null
}

# Starts a wine server that stays up until win_stop_wine and makes the wine prefix complete
# before any test program starts; fails, with wine's own messages, when it is not.
# The server runs in the foreground of a background job, not as a daemon: a daemon leads a
# session of its own, so the first serial device it opens (a test's pseudo-terminal) becomes
# its controlling terminal, and closing that device hangs it up.
# The prefix is made by the first program that wine starts: before it runs, wine runs
# "wineboot --init" once (the other programs started meanwhile wait for it), which installs
# the system DLLs and starts the service manager with its services. That first program is
# a registry entry here, never "wineboot -i" itself: that runs the whole initialisation a
# second time and starts a second service manager, device manager and plug-and-play service
# beside the first. And wineboot records the prefix as current before it installs the DLLs:
# when that install does not happen, the prefix stays without kernel32.dll, and every later
# program ends with "could not load kernel32.dll, status c0000135". So the DLLs are checked.
# With "headless" the display driver is wine's null driver: the desktop that every Windows
# program's first window needs then comes up without an X server, in place of a desktop
# process that cannot load a driver and that each test program would start and wait for again.
win_start_wine() {
    local mode=${1:-}
    mkdir -p "$WINEPREFIX"
    local log
    log=$(dirname "$WINEPREFIX")/wine-start.log
    : >"$log"
    wineserver -f -p </dev/null >>"$log" 2>&1 &
    win_server_pid=$!
    # Ready once it has moved into its socket folder; a program started before that would
    # start a second server of its own.
    local _ ready=""
    for _ in $(seq 200); do
        case $(readlink "/proc/$win_server_pid/cwd" 2>/dev/null) in */server-*) ready=1; break ;; esac
        kill -0 "$win_server_pid" 2>/dev/null || break
        sleep 0.05
    done
    if [ -z "$ready" ]; then
        echo "wine: the wine server did not start:" >&2
        cat "$log" >&2
        return 1
    fi
    local first=(reg query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' /v CurrentVersion)
    [ "$mode" = headless ] && first=(reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f)
    if ! WINEDEBUG=-all,err+all wine "${first[@]}" </dev/null >>"$log" 2>&1 ||
        [ ! -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ] ||
        [ ! -f "$WINEPREFIX/.update-timestamp" ]; then
        echo "wine: the wine prefix $WINEPREFIX was not made completely; wine said:" >&2
        cat "$log" >&2
        return 1
    fi
}

win_stop_wine() {
    wineserver -k 2>/dev/null || true
    if [ -n "${win_server_pid:-}" ]; then
        kill "$win_server_pid" 2>/dev/null || true
        wait "$win_server_pid" 2>/dev/null || true
        win_server_pid=""
    fi
}
