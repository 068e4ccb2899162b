#!/usr/bin/env python3
"""The Windows bundle's editor in a real Win32 window under Wine, driven by
the X server's pointer and keyboard (xdotool) on the display named by
KELMORA_WINE_DISPLAY.

windowhost.exe opens the editor in a window of its own at the screen's
top-left corner. Five times over, every control class that edits edits its
parameter in one begin, perform..., end gesture seen by the host: a drag of
the gain knob (whose arc lights up under the pointer) and of the "octave"
number, a wheel turn over the knob, a click on the toggle button and on the
"Random Detune" check box (whose mark then shows the new state), a choice in
the option menu's pop-up list, and a press on the frequency bar graph, which
takes the keyboard focus so that the keys "d" and "z" typed over it reach
it, as they do from the host's onKeyDown; a right click on the knob and on a bar asks the host for the context
menu of that parameter; closing the editor leaves nothing in the host's
window and gives the focus back. Then once more at a content scale of 2, everything at scaled
coordinates, with a scale of 5 refused and the open window following 1.5 and
back. A screenshot of the window is saved as editor-win32.png.

Exits 77 (skipped) without xdotool or a display.
"""
import argparse
import os
import queue
import shutil
import subprocess
import sys
import threading
import time

REPLY_TIMEOUT = 60  # seconds for any one answer of the host, Wine's start included
EVENT_TIMEOUT = 10  # seconds for the effects of a pointer or key event to show

# The layout, in layout units.
GAIN_KNOB_CENTRE = (45, 75)
OCTAVE_NUMBER = (230, 60)
COMPRESSOR_BUTTON = (80, 140)
CONNECTION_MENU = (722, 460)
CONNECTION_ITEMS = ((722, 480), (722, 500))  # its list below it: "Parallel", "Serial"
CHECK_BOX = (25, 360)         # "Random Detune"
CHECK_MARK = (26, 359)        # inside the box's mark when on
GAIN_ARC = (29, 75)           # on the gain knob's arc
BETWEEN_SECTIONS = (275, 300)
BAR_COUNT = 24
BACKGROUND = (255, 255, 255)  # the default palette's
FOREGROUND = (0, 0, 0)
HIGHLIGHT = (11, 164, 241)    # "highlightMain": what the pointer is over


def bar_point(index, value):
    """The frequency bar graph at (320, 480)-(752, 680): 18-pixel bars."""
    return 320 + 18 * index + 9, int(480 + 200 * (1 - value))


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Host:
    """windowhost.exe under the emulator, one command line at a time."""

    def __init__(self, command):
        # The emulator passes the streams straight through, line by line.
        environment = dict(os.environ, KELMORA_WINE_DIRECT="1")
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, bufsize=1,
                                        env=environment)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        ready = self._reply()
        check(ready == "ready", "the host did not load the bundle: " + ready)

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\r\n"))
        self.lines.put(None)

    def _reply(self):
        try:
            line = self.lines.get(timeout=REPLY_TIMEOUT)
        except queue.Empty:
            raise Failure("the host gave no answer within %d s" % REPLY_TIMEOUT)
        check(line is not None, "the host ended")
        return line

    def ask(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return self._reply()

    def words(self, command):
        reply = self.ask(command).split()
        check(reply and reply[0] == command.split()[0], "'%s' answered %s" % (command, reply))
        return reply[1:]

    def calls(self):
        """The edits since the last call, as (what, id, value) tuples."""
        reply = self.ask("calls")
        check(reply.startswith("calls"), "calls answered " + reply)
        result = []
        for call in filter(None, reply[len("calls"):].strip().split("|")):
            parts = call.split()
            result.append((parts[0], int(parts[1]), float(parts[2]) if len(parts) > 2 else 0.0))
        return result

    def param(self, ident):
        return float(self.words("param %d" % ident)[0])

    def pixel(self, x, y):
        return tuple(int(v) for v in self.words("pixel %d %d" % (x, y)))

    def quit(self):
        try:
            self.ask("quit")
        except Failure:
            pass
        try:
            self.process.wait(timeout=REPLY_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()


def xdotool(*arguments):
    subprocess.run(["xdotool"] + [str(a) for a in arguments], check=True, timeout=EVENT_TIMEOUT)


def wait_for(what, condition):
    end = time.monotonic() + EVENT_TIMEOUT
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("waited in vain for " + what)
        time.sleep(0.1)


def gathered_calls(host, what, done):
    """Calls until `done(calls)` holds."""
    calls = []

    def enough():
        calls.extend(host.calls())
        return done(calls)

    try:
        wait_for("the host's calls for " + what, enough)
    except Failure as failure:
        raise Failure("%s; got %s" % (failure, calls))
    return calls


def dragged(host, what, ident, start, step, moves):
    """A left drag from `start`, `moves` moves of `step` pixels up (down
    when the parameter is past the middle); returns its performs, after
    checking that they came between one begin and one end."""
    x, y = start
    if host.param(ident) >= 0.5:
        step = -step
    commands = ["mousedown", 1]
    for i in range(1, moves + 1):
        commands += ["sleep", 0.1, "mousemove", x, int(y - i * step)]
    xdotool(*commands, "sleep", 0.1, "mouseup", 1)
    calls = gathered_calls(host, what, lambda c: c and c[-1][0] == "end")
    performs = calls[1:-1]
    check(calls[0] == ("begin", ident, 0.0) and calls[-1] == ("end", ident, 0.0) and performs
          and all(c[0] == "perform" and c[1] == ident for c in performs),
          "%s sent %s" % (what, calls))
    return performs


def groups(calls):
    """begin, perform, end of one id each, as (id, value) pairs."""
    check(len(calls) % 3 == 0, "calls not in groups of three: %s" % calls)
    result = []
    for i in range(0, len(calls), 3):
        begin, perform, end = calls[i:i + 3]
        check(begin[0] == "begin" and perform[0] == "perform" and end[0] == "end"
              and begin[1] == perform[1] == end[1], "not one gesture: %s" % calls[i:i + 3])
        result.append((perform[1], perform[2]))
    return result


def near(a, b, tolerance=48):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def edit_round(host, ids, scale, artefacts=None, refuse=False):
    """Opens the editor, edits through it, closes it; with `refuse`, a scale
    of 5 is refused on the way."""
    def at(point):
        return int(point[0] * scale), int(point[1] * scale)

    opened = host.words("open")
    check(len(opened) == 6, "open answered %s" % opened)
    x, y, width, height, reported_width, reported_height = map(int, opened)
    check((x, y) == (0, 0), "the editor's window is not at the host window's corner: %s" % opened)
    expected = (int(-(-790 * scale // 1)), int(-(-700 * scale // 1)))
    check((width, height) == expected == (reported_width, reported_height),
          "the window is %dx%d, the view reports %dx%d, %dx%d expected at %g"
          % (width, height, reported_width, reported_height, expected[0], expected[1], scale))
    if refuse:
        check(host.ask("scale 5") == "scale refused", "a scale of 5 was taken")
        # The open window follows a new factor at once, and back.
        for factor, size in ((1.5, ["1185", "1050"]), (scale, [str(width), str(height)])):
            check(host.ask("scale %g" % factor) == "scale OK", "the scale %g was refused" % factor)
            check(host.words("size") == size, "at %g the window is not %s" % (factor, size))
    # The first paint comes with the first idle tick.
    wait_for("the gain knob's arc on the screen", lambda: host.pixel(*at(GAIN_ARC)) != BACKGROUND)
    if artefacts:
        check(host.ask("shot " + os.path.join(artefacts, "editor-win32.png")) == "shot OK",
              "no screenshot")

    # The pointer over the gain knob lights its arc up; then 30 units along
    # it, a move at a time: up, or down when the knob is past the middle.
    gain = ids["gain"]
    before = host.param(gain)
    xdotool("mousemove", *at(GAIN_KNOB_CENTRE))
    wait_for("the knob's arc lit up", lambda: near(host.pixel(*at(GAIN_ARC)), HIGHLIGHT))
    performs = dragged(host, "the knob", gain, at(GAIN_KNOB_CENTRE), 10 * scale, 3)
    check(abs(performs[-1][2] - host.param(gain)) < 1e-6, "the host holds another value")
    check(abs(performs[-1][2] - before) > 0.05, "the knob did not move: %s" % performs)

    # A turn of the wheel over it (the drag ended above it) is a gesture of
    # its own.
    wheel = 4 if performs[-1][2] < 0.5 else 5  # up, or down past the middle
    xdotool("mousemove", *at(GAIN_KNOB_CENTRE), "sleep", 0.2, "click", wheel)
    calls = gathered_calls(host, "the wheel", lambda c: c and c[-1][0] == "end")
    check(len(calls) == 3 and calls[0] == ("begin", gain, 0.0) and calls[2] == ("end", gain, 0.0)
          and abs(abs(calls[1][2] - performs[-1][2]) - 0.002) < 1e-6, "the wheel sent %s" % calls)

    # A drag of the "octave" number, the same way.
    xdotool("mousemove", *at(OCTAVE_NUMBER), "sleep", 0.2)
    dragged(host, "the number", ids["octave"], at(OCTAVE_NUMBER), 10 * scale, 2)

    # The toggle button, and the option menu's list: a click on "Serial" or
    # "Parallel", the other of the two, in the pop-up window below the box.
    for name, place, choice in (("compressor", COMPRESSOR_BUTTON, None),
                                ("connection", CONNECTION_MENU, CONNECTION_ITEMS)):
        ident = ids[name]
        before = host.param(ident)
        xdotool("mousemove", *at(place), "sleep", 0.2, "click", 1)
        if choice:
            item = choice[1] if before == 0 else choice[0]
            xdotool("sleep", 0.5, "mousemove", *at(item), "sleep", 0.2, "click", 1)
        calls = gathered_calls(host, name, lambda c: c and c[-1][0] == "end")
        check(calls == [("begin", ident, 0.0), ("perform", ident, 1 - before), ("end", ident, 0.0)],
              "%s sent %s" % (name, calls))

    # The check box flips in one gesture, and its mark shows the new state.
    detune = ids["unisonDetuneRandom"]
    before = host.param(detune)
    xdotool("mousemove", *at(CHECK_BOX), "click", 1)
    calls = gathered_calls(host, "the click", lambda c: len(c) >= 3)
    check(calls == [("begin", detune, 0.0), ("perform", detune, 1 - before), ("end", detune, 0.0)],
          "the click sent %s" % calls)
    # Off the box, where its hover colour gives way to the palette's own.
    xdotool("mousemove", *at(BETWEEN_SECTIONS))
    mark = FOREGROUND if before == 0 else BACKGROUND
    wait_for("the check box's new mark", lambda: near(host.pixel(*at(CHECK_MARK)), mark))

    # A press on bar 20 sets it and takes the keyboard focus; "d" then resets
    # every bar, "z" undoes that, each bar in its own gesture.
    frequency0 = ids["frequency0"]
    xdotool("mousemove", *at(bar_point(20, 0.5)), "click", 1)
    calls = gathered_calls(host, "the press", lambda c: c and c[-1][0] == "end")
    check(groups(calls)[0][0] == frequency0 + 20, "the press sent %s" % calls)
    check(host.words("focus") == ["editor"], "the press did not take the keyboard focus")
    for key in ("d", "z"):
        xdotool("key", key)
        sent = groups(gathered_calls(host, "the key " + key, lambda c: len(c) >= 3 * BAR_COUNT))
        check([i for i, _ in sent] == [frequency0 + i for i in range(BAR_COUNT)],
              "the key %s sent %s" % (key, sent))
    # The same keys from the host's onKeyDown; one the bar graph does not
    # use goes back to the host.
    for key in ("d", "z"):
        check(host.ask("key " + key) == "key used", "the host's key %s was not used" % key)
        sent = groups(gathered_calls(host, "the host's key " + key,
                                     lambda c: len(c) >= 3 * BAR_COUNT))
        check([i for i, _ in sent] == [frequency0 + i for i in range(BAR_COUNT)],
              "the host's key %s sent %s" % (key, sent))
    check(host.ask("key q") == "key unused", "the unused key q was taken")
    check(host.calls() == [], "the unused key q edited")

    # A right click asks the host for its context menu of the parameter
    # under the pointer, and edits nothing: the knob's, and bar 7's.
    for what, place, ident in (("the knob", GAIN_KNOB_CENTRE, gain),
                               ("bar 7", bar_point(7, 0.2), frequency0 + 7)):
        xdotool("mousemove", *at(place), "sleep", 0.2, "click", 3)
        calls = gathered_calls(host, "the right click on " + what, lambda c: len(c) >= 1)
        check(calls == [("menu", ident, 0.0)], "the right click on %s sent %s" % (what, calls))

    check(host.words("close") == ["0"], "the editor left windows behind")
    check(host.words("focus") == ["host"], "closing did not give the focus back")


def main():
    arguments = argparse.ArgumentParser(description=__doc__)
    arguments.add_argument("--emulator", required=True)
    arguments.add_argument("--host", required=True)
    arguments.add_argument("--bundle", required=True)
    arguments.add_argument("--artefacts", required=True)
    options = arguments.parse_args()

    display = os.environ.get("KELMORA_WINE_DISPLAY")
    if not shutil.which("xdotool") or not display:
        print("skipped: xdotool or KELMORA_WINE_DISPLAY is missing")
        return 77
    os.environ["DISPLAY"] = display

    host = Host([options.emulator, options.host, options.bundle])
    try:
        names = ("gain", "octave", "compressor", "connection", "unisonDetuneRandom", "frequency0")
        ids = {name: int(host.words("id " + name)[0]) for name in names}
        for round in range(5):
            print("round %d" % (round + 1), flush=True)
            edit_round(host, ids, 1, options.artefacts if round == 0 else None)
        print("content scale 2", flush=True)
        check(host.ask("scale 2") == "scale OK", "the scale was refused")
        edit_round(host, ids, 2, refuse=True)
    except Failure as failure:
        print("FAILED: %s" % failure, flush=True)
        host.quit()
        return 1
    host.quit()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
