#!/usr/bin/python3
"""Key-press latency and close-to-exit time of the real Turnscope window.

Measures from outside the program only: a private Xvfb display, turnscope-sim instances as the
encoder, XTEST input, and the X server's own events as the reaction. Nothing here knows how the
program works inside; it sees what a user would see.

A press is Ctrl+Shift+A or Ctrl+A, alternately: the first makes the window wide (client width
1294), the second narrow again (717). Its latency runs from the moment the XTEST events leave
this process to the ConfigureNotify that shows the new width. Close-to-exit runs from a
WM_DELETE_WINDOW client message (what a window manager sends when the user clicks the close
button) to the exit of the process.

Exits 0 when every state was measured, whatever the figures; 1 when a measurement failed (no
display, no window, a press that never got a reaction, ...); 2 on a usage error.

Run it through scripts/latency, which builds the program first.
"""

import argparse
import math
import os
import random
import re
import select
import signal
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK
from Xlib import display as xdisplay
from Xlib.ext import damage, xtest
from Xlib.protocol import event as xevent

WIDE_WIDTH = 1294  # client width after Ctrl+Shift+A (outer 1302)
NARROW_WIDTH = 717  # client width after Ctrl+A and at start (outer 725)
SCREEN = "1400x800x24"

# Client-area positions (x, y, width, height) of the controls the set-up steps use.
DELAY_SPIN = (8, 214, 73, 22)
SELFCAL_TIMEOUT_SPIN = (628, 153, 84, 22)
START_SELFCAL_BUTTON = (628, 179, 85, 35)
UNLOCK_BUTTON = (727, 96, 75, 25)
READ_CONST_BOX = (909, 100, 97, 17)

# The poll cycle's command letters: replies to these are withheld in state 5, while the
# identification ("v") is still answered, so the window keeps finding the encoder and losing it.
POLL_LETTERS = "13djsta"

STATES = {
    1: "searching two silent ports",
    2: "connected, polling at 50 ms",
    3: "polling at 10 ms, Read const",
    4: "self-calibration wait",
    5: "encoder stops answering polls",
    6: "10 ms, Read const, trend open",
    7: "still encoder, default interval",
}

# Two drawings closer together than this are one drawing that reached the display in parts.
DRAWING_MERGE_S = 0.005


class MeasurementFailed(Exception):
    """The measurement itself could not be made (as opposed to a slow figure)."""


def log(text):
    print(text, file=sys.stderr, flush=True)


def nearest_rank(sorted_values, fraction):
    """Nearest-rank percentile: the smallest value with at least that fraction at or below it."""
    rank = max(1, math.ceil(fraction * len(sorted_values)))
    return sorted_values[rank - 1]


def wait_readable(fd, timeout):
    """True when fd became readable within timeout seconds."""
    if timeout <= 0:
        return False
    readable, _, _ = select.select([fd], [], [], timeout)
    return bool(readable)


class Xvfb:
    """A virtual display of its own; Xvfb picks a free display number and reports it."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        text = b""
        deadline = time.monotonic() + 15
        while not text.endswith(b"\n"):
            if not wait_readable(read_end, deadline - time.monotonic()):
                break
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            text += chunk
        os.close(read_end)
        if not text.strip().isdigit():
            self.stop()
            raise MeasurementFailed("Xvfb did not start")
        self.name = ":" + text.strip().decode()

    def stop(self):
        stop_process(self.proc)


def stop_process(proc, sig=signal.SIGTERM, grace=5):
    """Ends one child of ours: sig first, SIGKILL when it does not end within grace seconds."""
    if proc is None or proc.poll() is not None:
        return
    proc.send_signal(sig)
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Simulator:
    """One turnscope-sim; its device path is the first line it prints."""

    def __init__(self, binary, options, workdir, name):
        self.err_path = os.path.join(workdir, name + ".err")
        with open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen([binary, *options], stdout=subprocess.PIPE, stderr=err)
        if not wait_readable(self.proc.stdout.fileno(), 5):
            self.stop()
            raise MeasurementFailed(f"turnscope-sim {' '.join(options)} printed no device path")
        self.path = self.proc.stdout.readline().decode().strip()
        if not self.path:
            self.stop()
            raise MeasurementFailed(f"turnscope-sim {' '.join(options)} did not start")

    def stop(self):
        """Stops the simulator; returns its closing summary (what it received and sent) as
        text and as numbers by name ("bytes received", "sent", "poll replies", ...)."""
        stop_process(self.proc)
        with open(self.err_path, encoding="utf-8", errors="replace") as err:
            lines = [line.strip() for line in err if "stopped;" in line]
        if not lines:
            return "no summary", {}
        text = lines[-1].split("stopped; ", 1)[-1]
        counts = {name: int(number) for number, name in re.findall(r"(\d+) ([a-z ]+)", text)}
        return text, counts


class Window:
    """The program's main window on the display, driven with XTEST."""

    def __init__(self, dpy, window):
        self.dpy = dpy
        self.win = window
        self.root = dpy.screen().root
        self.win.change_attributes(event_mask=X.StructureNotifyMask)
        geometry = self.win.get_geometry()
        self.origin = (geometry.x, geometry.y)  # no window manager: the parent is the root
        self.width = geometry.width
        self.gone_at = None  # when the window was seen unmapped or destroyed

    # --- input ---------------------------------------------------------------------------

    def keycode(self, name):
        code = self.dpy.keysym_to_keycode(XK.string_to_keysym(name))
        if not code:
            raise MeasurementFailed(f"the display has no key for {name}")
        return code

    def queue_combo(self, names):
        """Queues the presses of names in order and their releases in reverse; not sent yet."""
        codes = [self.keycode(n) for n in names]
        for code in codes:
            xtest.fake_input(self.dpy, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(self.dpy, X.KeyRelease, code)

    def keys(self, *combos):
        for combo in combos:
            self.queue_combo(combo.split("+"))
        self.dpy.sync()

    def type_text(self, text):
        self.keys(*list(text))

    def click(self, area):
        x, y, w, h = area
        xtest.fake_input(self.dpy, X.MotionNotify, x=self.origin[0] + x + w // 2,
                         y=self.origin[1] + y + h // 2)
        xtest.fake_input(self.dpy, X.ButtonPress, 1)
        xtest.fake_input(self.dpy, X.ButtonRelease, 1)
        self.dpy.sync()

    def focus(self):
        """Gives the window the keyboard focus (there is no window manager to do it)."""
        for _ in range(3):
            self.win.set_input_focus(X.RevertToParent, X.CurrentTime)
            self.dpy.sync()
            if self.has_focus():
                return
            time.sleep(0.1)
        raise MeasurementFailed("the window does not take the input focus")

    def has_focus(self):
        focus = self.dpy.get_input_focus().focus
        if isinstance(focus, int):
            return False
        # The focus may rest on the window itself or on a window inside it.
        while focus and focus.id != self.root.id:
            if focus.id == self.win.id:
                return True
            focus = focus.query_tree().parent
        return False

    # --- events --------------------------------------------------------------------------

    def _take(self, event, seen_at):
        if event.type == X.ConfigureNotify and event.window.id == self.win.id:
            self.width = event.width
            return True
        if event.type in (X.UnmapNotify, X.DestroyNotify) and event.window.id == self.win.id:
            if self.gone_at is None:
                self.gone_at = seen_at
        return False

    def drain(self):
        while self.dpy.pending_events():
            self._take(self.dpy.next_event(), time.monotonic())

    def wait_for_width(self, width, deadline):
        """Time at which a ConfigureNotify showed the width, or None at the deadline."""
        while True:
            while self.dpy.pending_events():
                event = self.dpy.next_event()
                seen_at = time.monotonic()
                if self._take(event, seen_at) and event.width == width:
                    return seen_at
            if self.gone_at is not None:
                return None
            if not wait_readable(self.dpy.fileno(), deadline - time.monotonic()):
                return None

    def press_for_width(self, width, timeout):
        """Sends the shortcut that gives the width; returns its latency in seconds or None."""
        self.queue_combo(["Control_L", "Shift_L", "a"] if width == WIDE_WIDTH
                         else ["Control_L", "a"])
        sent_at = time.monotonic()
        self.dpy.flush()
        seen_at = self.wait_for_width(width, sent_at + timeout)
        return None if seen_at is None else seen_at - sent_at

    def send_close(self):
        """Asks the window to close as a window manager does; returns when the request left."""
        protocols = self.dpy.intern_atom("WM_PROTOCOLS")
        delete = self.dpy.intern_atom("WM_DELETE_WINDOW")
        message = xevent.ClientMessage(window=self.win, client_type=protocols,
                                       data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        self.win.send_event(message, event_mask=0)
        sent_at = time.monotonic()
        self.dpy.flush()
        return sent_at


def window_pid(dpy, window):
    prop = window.get_full_property(dpy.intern_atom("_NET_WM_PID"), X.AnyPropertyType)
    return prop.value[0] if prop is not None and len(prop.value) else None


def window_name(dpy, window):
    prop = window.get_full_property(dpy.intern_atom("_NET_WM_NAME"),
                                    dpy.intern_atom("UTF8_STRING"))
    if prop is not None:
        value = prop.value
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)
    return window.get_wm_name() or ""


def mapped_windows_of(dpy, pid):
    """(window, name) of every mapped top-level window of the process."""
    found = []
    for child in dpy.screen().root.query_tree().children:
        try:
            if child.get_attributes().map_state != X.IsViewable:
                continue
            if window_pid(dpy, child) == pid:
                found.append((child, window_name(dpy, child)))
        except Exception:  # a window that vanished while we looked
            continue
    return found


def find_main_window(dpy, pid, proc, timeout=20):
    """The main window (its title carries the version) once it is mapped."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise MeasurementFailed(f"the program exited at start (code {proc.returncode})")
        for window, name in mapped_windows_of(dpy, pid):
            if "(Ver:" in name:
                return window
        time.sleep(0.1)
    raise MeasurementFailed("the program's window did not appear")


class Program:
    """The real program, started with the given ports, in a scratch folder of its own."""

    def __init__(self, binary, ports, workdir, display_name):
        env = dict(os.environ, DISPLAY=display_name)
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("WAYLAND_DISPLAY", None)
        self.out_path = os.path.join(workdir, "turnscope.out")
        args = [binary]
        for port in ports:
            args += ["--port", port]
        with open(self.out_path, "wb") as out:
            self.proc = subprocess.Popen(args, cwd=workdir, env=env, stdout=out,
                                         stderr=subprocess.STDOUT)
        self.pidfd = os.pidfd_open(self.proc.pid)

    def wait_exit(self, timeout, window):
        """Time at which the process exited, or None after timeout seconds. Meanwhile takes
        the window's events as they come, so that the window's own end is timed too."""
        deadline = time.monotonic() + timeout
        display_fd = window.dpy.fileno()
        while True:
            window.drain()
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return None
            readable, _, _ = select.select([self.pidfd, display_fd], [], [], remaining)
            if self.pidfd in readable:
                exited_at = time.monotonic()
                self.proc.wait()
                window.drain()
                return exited_at

    def stop(self):
        stop_process(self.proc, grace=2)
        os.close(self.pidfd)


class StateRun:
    """One state: its own simulators and program, set up, pressed, closed."""

    def __init__(self, number, args, display_name, dpy, workdir):
        self.number = number
        self.args = args
        self.display_name = display_name
        self.dpy = dpy
        self.workdir = workdir
        self.rng = random.Random(args.seed * 10 + number)
        self.latencies = []
        self.close_ms = None
        self.close_note = ""
        self.cpu_percent = None
        self.drawings = None  # (main window, trend window) drawings a second
        self.changing = None  # of them, the drawings a second that changed pixels
        self.details = []
        self.sims = []
        self.program = None

    def start_sim(self, options):
        sim = Simulator(self.args.sim, options, self.workdir, f"sim{len(self.sims) + 1}")
        self.sims.append(sim)
        return sim.path

    def run(self):
        counts = []
        try:
            self._run()
        finally:
            if self.program is not None:
                self.program.stop()
            for index, sim in enumerate(self.sims, 1):
                text, numbers = sim.stop()
                counts.append(numbers)
                self.details.append(f"simulator {index}: {text}")
        self._check_state(counts)

    def _check_state(self, counts):
        """Checks from the simulators' side that the window was in the state measured."""
        def total(name):
            return sum(c.get(name, 0) for c in counts)
        if len(counts) != len(self.sims) or any(not c for c in counts):
            raise MeasurementFailed("a simulator left no summary")
        if self.number == 1:
            reached = all(c.get("bytes received", 0) > 0 and c.get("sent", 1) == 0
                          for c in counts)
            what = "both silent ports searched, nothing answered"
        elif self.number == 2:
            reached = total("poll replies") > 0
            what = "polls answered"
        elif self.number == 4:
            # Beyond its one-byte polls the window sent the calibration frames (18 bytes) and
            # then read the calibration status (one byte a read), at least a few times.
            extra = total("bytes received") - total("poll replies")
            reached = total("poll replies") > 0 and extra >= 18 + 3
            what = "polls answered, then calibration frames and status reads"
        elif self.number in (3, 6):
            reached = total("debug frames") > 0
            what = "debug frames read"
        elif self.number == 7:
            reached = total("poll replies") > 0 and total("debug frames") == 0
            what = "polls answered, no debug frames"
        else:
            # Every identification is a 42-byte reply; polls get none.
            reached = total("poll replies") == 0 and total("sent") >= 2 * 42
            what = "the encoder found at least twice, no poll answered"
        if not reached:
            raise MeasurementFailed(f"the state was not reached ({what})")

    def _run(self):
        if self.number == 1:
            # Neither the identification nor anything else gets an answer, at any rate.
            ports = [self.start_sim(["--fault", "silent", "--wrong-rate", "silence"])
                     for _ in range(2)]
        elif self.number == 4:
            ports = [self.start_sim(["--selfcal-ms", "never"])]
        elif self.number == 5:
            ports = [self.start_sim(["--fault", "silent", "--fault-commands", POLL_LETTERS])]
        elif self.number == 7:
            ports = [self.start_sim(["--rpm", "0"])]
        else:
            ports = [self.start_sim([])]

        self.program = Program(self.args.program, ports, self.workdir, self.display_name)
        win = Window(self.dpy, find_main_window(self.dpy, self.program.proc.pid,
                                                self.program.proc))
        if win.width != NARROW_WIDTH:
            raise MeasurementFailed(f"the window starts {win.width} wide, not {NARROW_WIDTH}")
        win.focus()
        # Time to find a simulator that answers (found at its first rate), or to start searching.
        time.sleep(2.5 if self.number != 1 else 1.0)

        deadline = None
        trend = None
        if self.number in (3, 6):
            self._set_spin(win, DELAY_SPIN, "10")
            self._measured_key(win, WIDE_WIDTH)  # the diagnostic column
            win.keys("Shift_L+Alt_L+d")  # reveals "Unlock"
            time.sleep(0.5)
            win.click(UNLOCK_BUTTON)
            time.sleep(0.5)
            win.click(READ_CONST_BOX)
            time.sleep(1.0)
            if self.number == 6:
                trend = self._open_trend(win)
        elif self.number == 4:
            self._set_spin(win, SELFCAL_TIMEOUT_SPIN, "40")
            win.click(START_SELFCAL_BUTTON)
            started = time.monotonic()
            time.sleep(0.5)
            # The wait lasts about 44 s; presses and the close must fall inside it.
            deadline = started + 40

        if self.number in (6, 7):
            windows = [win.win, trend] if trend is not None else [win.win]
            self.cpu_percent, self.drawings = self._quiet_cpu_and_drawings(
                self.args.cpu_seconds, windows)
            self.changing = self._changing_drawings(self.args.pixel_seconds, windows)
        else:
            self.cpu_percent = self._quiet_cpu(self.args.cpu_seconds)
        win.focus()
        self._presses(win, deadline)
        self._close(win, deadline)

    def _cpu_used(self):
        with open(f"/proc/{self.program.proc.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def _quiet_cpu(self, seconds):
        """The program's processor time, in percent of one core, over `seconds` in the state
        with no input: what the state costs by itself (the search's waits, the polling)."""
        start_cpu, start = self._cpu_used(), time.monotonic()
        time.sleep(seconds)
        return 100 * (self._cpu_used() - start_cpu) / (time.monotonic() - start)

    def _open_trend(self, win):
        """Opens the trend window with Ctrl+T; returns it once it is mapped."""
        win.keys("Control_L+t")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            for window, name in mapped_windows_of(self.dpy, self.program.proc.pid):
                if name.startswith("Trend"):
                    return window
            time.sleep(0.1)
        raise MeasurementFailed("Ctrl+T opened no trend window")

    def _damage_events(self, windows, level, seconds):
        """Yields (window index, damage, event) for `seconds`: the X server's damage reports
        of the given level on each window."""
        if not self.dpy.has_extension("DAMAGE"):
            raise MeasurementFailed("the display has no DAMAGE extension")
        self.dpy.damage_query_version()
        reports = [w.damage_create(level) for w in windows]
        code = self.dpy.query_extension("DAMAGE").first_event + damage.DamageNotifyCode
        self.dpy.sync()
        end = time.monotonic() + seconds
        try:
            while True:
                remaining = end - time.monotonic()
                if remaining <= 0:
                    return
                if not self.dpy.pending_events() and not wait_readable(self.dpy.fileno(),
                                                                       remaining):
                    continue
                while self.dpy.pending_events():
                    event = self.dpy.next_event()
                    if event.type != code:
                        continue
                    damage_id = getattr(event.damage, "id", event.damage)
                    if damage_id in reports:
                        yield reports.index(damage_id), damage_id, event
        finally:
            for report in reports:
                self.dpy.damage_destroy(report)
            self.dpy.sync()

    def _quiet_cpu_and_drawings(self, seconds, windows):
        """As _quiet_cpu, and meanwhile the drawings a second that reach the display for each
        window: the X server's damage reports on it (a drawing that comes in parts within
        a few milliseconds counts once)."""
        last = [0.0] * len(windows)
        counts = [0] * len(windows)
        start_cpu, start = self._cpu_used(), time.monotonic()
        for index, report, _ in self._damage_events(windows, damage.DamageReportNonEmpty,
                                                    seconds):
            seen = time.monotonic()
            if seen - last[index] > DRAWING_MERGE_S:
                counts[index] += 1
            last[index] = seen
            self.dpy.damage_subtract(report, 0, 0)
        elapsed = time.monotonic() - start
        cpu = 100 * (self._cpu_used() - start_cpu) / elapsed
        return cpu, [count / elapsed for count in counts]

    def _changing_drawings(self, seconds, windows):
        """Drawings a second that changed pixels, for each window, over `seconds` after the
        processor time was taken (the grabs below cost the X server and this script time, not
        the program). The X server's damage reports name every rectangle a drawing put on the
        window; each is read back from the server at once and compared with what the same
        pixels held before (a copy of the whole window, taken first and kept up to date). A
        drawing (its rectangles within a few milliseconds) that put back only the pixels that
        were there counts as a drawing but not as a change."""
        shadows = []
        for w in windows:
            geometry = w.get_geometry()
            image = w.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
            shadows.append((geometry.width, geometry.height, bytearray(image.data)))
        last = [-1.0] * len(windows)
        drawings = [0] * len(windows)
        changing = [0] * len(windows)
        counted = [False] * len(windows)  # the drawing under way counts as a change already
        start = time.monotonic()
        for index, _, event in self._damage_events(windows, damage.DamageReportRawRectangles,
                                                   seconds):
            # By the X server's time of the drawing: reading pixels back delays the events.
            seen = event.timestamp / 1000.0
            if seen - last[index] > DRAWING_MERGE_S or seen < last[index]:
                drawings[index] += 1
                counted[index] = False
            last[index] = seen
            if self._pixels_changed(windows[index], shadows[index], event.area):
                if not counted[index]:
                    changing[index] += 1
                    counted[index] = True
        elapsed = time.monotonic() - start
        return [(d / elapsed, c / elapsed) for d, c in zip(drawings, changing)]

    @staticmethod
    def _pixels_changed(window, shadow, area):
        """Reads the rectangle back from the X server and compares it with the copy; brings the
        copy up to date. True when any pixel differs."""
        width, height, pixels = shadow
        x0, y0 = max(0, area.x), max(0, area.y)
        x1, y1 = min(width, area.x + area.width), min(height, area.y + area.height)
        if x0 >= x1 or y0 >= y1:
            return False
        data = window.get_image(x0, y0, x1 - x0, y1 - y0, X.ZPixmap, 0xFFFFFFFF).data
        row = (x1 - x0) * 4
        changed = False
        for y in range(y0, y1):
            new = data[(y - y0) * row:(y - y0 + 1) * row]
            at = (y * width + x0) * 4
            if pixels[at:at + row] != new:
                pixels[at:at + row] = new
                changed = True
        return changed

    def _set_spin(self, win, area, value):
        win.click(area)
        time.sleep(0.3)
        win.keys("End", *["BackSpace"] * 4)
        win.type_text(value)
        win.keys("Tab")
        time.sleep(0.5)

    def _measured_key(self, win, width):
        latency = win.press_for_width(width, self.args.press_timeout)
        if latency is None:
            self._no_reaction(win, width)
        return latency

    def _no_reaction(self, win, width):
        extra = [name for w, name in mapped_windows_of(self.dpy, self.program.proc.pid)
                 if w.id != win.win.id]
        reason = f"no reaction within {self.args.press_timeout:g} s to the press for width {width}"
        if self.program.proc.poll() is not None:
            reason += f" (the program exited, code {self.program.proc.returncode})"
        elif win.gone_at is not None:
            reason += " (the window went away)"
        elif extra:
            reason += f" (another window is open: {', '.join(repr(n) for n in extra)})"
        raise MeasurementFailed(reason)

    def _presses(self, win, deadline):
        for _ in range(self.args.presses):
            # A random moment: a uniformly random gap after the last reaction.
            gap = self.rng.uniform(*self.args.gap_ms) / 1000
            if deadline is not None and time.monotonic() + gap + 1.0 > deadline:
                self.details.append("presses stopped before the self-calibration wait ended")
                break
            time.sleep(gap)
            win.drain()
            if not win.has_focus():
                win.focus()
            target = NARROW_WIDTH if win.width == WIDE_WIDTH else WIDE_WIDTH
            self.latencies.append(self._measured_key(win, target))

    def _close(self, win, deadline):
        pause = self.rng.uniform(0.1, 5.0)
        if deadline is not None:
            pause = min(pause, max(0.0, deadline - time.monotonic()))
        time.sleep(pause)
        if self.args.screenshots:
            shot = os.path.join(self.args.screenshots, f"state{self.number}.png")
            subprocess.run(["import", "-display", self.display_name, "-window", "root", shot],
                           check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sent_at = win.send_close()
        exited_at = self.program.wait_exit(self.args.close_timeout, win)
        if win.gone_at is not None:
            self.details.append(f"window gone {1000 * (win.gone_at - sent_at):.1f} ms "
                                "after the close request")
        if exited_at is None:
            self.close_note = f"> {self.args.close_timeout:g} s"
            self.details.append(f"the program had not exited {self.args.close_timeout:g} s "
                                "after the close request; killed")
            return
        self.close_ms = 1000 * (exited_at - sent_at)
        if self.program.proc.returncode != 0:
            self.details.append(f"the program exited with code {self.program.proc.returncode}")


def format_ms(value):
    return f"{value * 1000:.1f}" if value is not None else "-"


def print_table(runs):
    print(f"{'state':<40} {'presses':>7} {'p50 ms':>9} {'p99 ms':>9} {'max ms':>9} "
          f"{'close-to-exit ms':>17} {'CPU % idle':>10} {'drawings/s':>12} "
          f"{'changing/s':>12}")
    for run in runs:
        label = f"{run.number} {STATES[run.number]}"
        values = sorted(run.latencies)
        if values:
            p50, p99, top = (nearest_rank(values, 0.5), nearest_rank(values, 0.99), values[-1])
        else:
            p50 = p99 = top = None
        close = f"{run.close_ms:.1f}" if run.close_ms is not None else (run.close_note or "-")
        if run.failure:
            close = "FAILED"
        cpu = f"{run.cpu_percent:.1f}" if run.cpu_percent is not None else "-"
        drawn = "/".join(f"{rate:.1f}" for rate in run.drawings) if run.drawings else "-"
        changing = ("/".join(f"{rate:.1f}" for _, rate in run.changing) if run.changing
                    else "-")
        print(f"{label:<40} {len(values):>7} {format_ms(p50):>9} {format_ms(p99):>9} "
              f"{format_ms(top):>9} {close:>17} {cpu:>10} {drawn:>12} {changing:>12}")


def parse_args(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    bin_dir = os.path.join(here, "..", "build", "bin")
    parser = argparse.ArgumentParser(
        description="Key-press latency and close-to-exit time of the real Turnscope window.")
    parser.add_argument("--presses", type=int, default=30,
                        help="presses per state (default 30)")
    parser.add_argument("--state", type=int, action="append", choices=sorted(STATES),
                        help="measure only this state (repeatable; default all)")
    parser.add_argument("--gap-ms", type=float, nargs=2, default=[100.0, 400.0],
                        metavar=("MIN", "MAX"),
                        help="a press follows the last reaction after a uniformly random gap "
                             "in this range (default 100 400)")
    parser.add_argument("--seed", type=int, default=None,
                        help="seed of the random gaps and close moments (default: random)")
    parser.add_argument("--press-timeout", type=float, default=30.0,
                        help="seconds without a reaction after which a press counts as lost "
                             "and the measurement fails (default 30)")
    parser.add_argument("--close-timeout", type=float, default=60.0,
                        help="seconds to wait for the program's exit after the close request "
                             "(default 60)")
    parser.add_argument("--cpu-seconds", type=float, default=3.0,
                        help="seconds without input over which the program's processor time "
                             "is taken in each state, before the presses (default 3)")
    parser.add_argument("--pixel-seconds", type=float, default=3.0,
                        help="seconds, after the processor time, over which the drawings that "
                             "change pixels are counted in states 6 and 7 (default 3)")
    parser.add_argument("--screenshots", metavar="DIR",
                        help="save a screenshot of each state, taken just before the close")
    parser.add_argument("--program", default=os.path.join(bin_dir, "turnscope"),
                        help="the program to measure (default build/bin/turnscope)")
    parser.add_argument("--sim", default=os.path.join(bin_dir, "turnscope-sim"),
                        help="the simulated encoder (default build/bin/turnscope-sim)")
    args = parser.parse_args(argv)
    if args.presses < 1:
        parser.error("--presses must be at least 1")
    if not 0 <= args.gap_ms[0] <= args.gap_ms[1]:
        parser.error("--gap-ms needs 0 <= MIN <= MAX")
    if args.seed is None:
        args.seed = random.randrange(1_000_000)
    args.program = os.path.abspath(args.program)
    args.sim = os.path.abspath(args.sim)
    for path in (args.program, args.sim):
        if not os.access(path, os.X_OK):
            parser.error(f"{path} is not an executable; build it first (scripts/latency does)")
    if args.screenshots:
        os.makedirs(args.screenshots, exist_ok=True)
        args.screenshots = os.path.abspath(args.screenshots)
    return args


def main(argv):
    args = parse_args(argv)
    states = sorted(set(args.state)) if args.state else sorted(STATES)
    log(f"latency: {args.presses} presses per state, seed {args.seed}")
    runs = []
    xvfb = None
    try:
        xvfb = Xvfb()
        dpy = xdisplay.Display(xvfb.name)
        if not dpy.has_extension("XTEST"):
            raise MeasurementFailed("the display has no XTEST extension")
        for number in states:
            with tempfile.TemporaryDirectory(prefix=f"latency-state{number}-") as workdir:
                run = StateRun(number, args, xvfb.name, dpy, workdir)
                run.failure = None
                runs.append(run)
                log(f"state {number}: {STATES[number]}")
                try:
                    run.run()
                except MeasurementFailed as failure:
                    run.failure = str(failure)
                if run.latencies:
                    slow = sum(1 for value in run.latencies if value > 0.1)
                    run.details.append(f"presses slower than 100 ms: {slow} of "
                                       f"{len(run.latencies)}")
                for line in run.details:
                    log(f"  {line}")
                if run.failure:
                    log(f"  FAILED: {run.failure}")
        dpy.close()
    except MeasurementFailed as failure:
        log(f"latency: {failure}")
        return 1
    finally:
        if xvfb is not None:
            xvfb.stop()
    print_table(runs)
    return 1 if any(run.failure for run in runs) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
