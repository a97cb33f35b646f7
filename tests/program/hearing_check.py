#!/usr/bin/python3
"""The real program's hearing test, heard by a listener made of the private
sound server's monitor: it presses "Gehört" over AT-SPI whenever the tested
ear's channel was above a set level, and must get that level back, rounded up
to the test's 5 dB steps, as its threshold for each ear; the other ear's
channel stays silent.

    hearing_check.py PROGRAM [--outages]

With --outages the check runs on a sound server of its own and takes it away
three times during the test: stopped (and started again), hung (SIGSTOP), and
its sink suspended. Each time the window must stop the test and say so, go on
only when asked after sound is back, and the thresholds must be the same as
without an outage.

Runs inside a private D-Bus session with the X server of QUENLO_TEST_DISPLAY
and the sound server of PULSE_SERVER, recording QUENLO_TEST_SINK's monitor.
Exit status 77: no display or sound server to test on.
"""
import csv
import glob
import math
import os
import subprocess
import sys
import tempfile
import time

import pyatspi

from atspikit import application, control, wait_for
from listenerkit import Monitor, db

HEARS_FROM_DB = -52          # the listener's threshold, between two 5 dB steps
EXPECTED_DB = -50            # what the test must find
FREQUENCIES = "1000,4000"
OUTAGE_TEXT = "konnte nicht abgespielt werden"
RUNNING_TEXT = "Drücken Sie die Leertaste"


def showing(accessible):
    return accessible is not None and accessible.getState().contains(pyatspi.STATE_SHOWING)


def enabled(accessible):
    return accessible is not None and accessible.getState().contains(pyatspi.STATE_SENSITIVE)


class Outages:
    """Takes the check's own server away and brings it back, one way after another."""

    def __init__(self, script, folder, sink):
        self.script, self.folder, self.sink = script, folder, sink
        self.kinds = ["stop", "pause", "suspend"]
        # PipeWire keeps a sink that a stream plays to running when it is
        # told to suspend: the tones are played whole, no outage to notice.
        info = subprocess.run(["pactl", "info"], capture_output=True, text=True).stdout
        if "PipeWire" in info:
            self.kinds.remove("suspend")
        self.log = []

    def server(self, command):
        subprocess.run([self.script, command, self.folder], check=True, stdout=subprocess.DEVNULL)

    def begin(self, kind):
        if kind == "suspend":
            subprocess.run(["pactl", "suspend-sink", self.sink, "1"], check=True)
        else:
            self.server(kind)

    def end(self, kind):
        if kind == "suspend":
            subprocess.run(["pactl", "suspend-sink", self.sink, "0"], check=True)
        else:
            self.server({"stop": "start", "pause": "resume"}[kind])


def label_with(window, text):
    return pyatspi.findDescendant(
        window, lambda a: a is not None and a.getRole() == pyatspi.ROLE_LABEL and text in (a.name or ""))


def main():
    program = sys.argv[1]
    with_outages = "--outages" in sys.argv[2:]
    sink = os.environ.get("QUENLO_TEST_SINK")
    script = os.environ.get("QUENLO_SOUND_SERVER_SCRIPT")
    if not os.environ.get("QUENLO_TEST_DISPLAY") or not sink or (with_outages and not script):
        print("no display or sound server to test on (the test command provides them)")
        sys.exit(77)
    data = tempfile.mkdtemp(prefix="quenlo-hoertest.")
    outages = None
    if with_outages:
        # A server of the check's own, so that taking it away harms nothing else.
        folder = os.path.join(data, "sound")
        os.environ["PULSE_SERVER"] = subprocess.run([script, "start", folder], check=True,
                                                    capture_output=True, text=True).stdout.strip()
        outages = Outages(script, folder, sink)
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    monitor = Monitor(sink, HEARS_FROM_DB)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", ASAN_OPTIONS="detect_leaks=0",
               DISPLAY=os.environ["QUENLO_TEST_DISPLAY"], QT_QPA_PLATFORM="xcb", XDG_DATA_HOME=data,
               QUENLO_HOERTEST_FREQUENCIES=FREQUENCIES)
    time.sleep(0.5)
    quenlo = subprocess.Popen([program, "--hoertest"], env=env)
    failures = []
    try:
        app = wait_for(application, "the program on the accessibility bus")
        window = wait_for(lambda: pyatspi.findDescendant(
            app, lambda a: a is not None and a.getRole() == pyatspi.ROLE_FRAME and a.name == "Hörtest"),
            "the Hörtest window")
        start = wait_for(lambda: control(window, "Test beginnen", pyatspi.ROLE_PUSH_BUTTON), "Test beginnen")
        heard = control(window, "Gehört", pyatspi.ROLE_PUSH_BUTTON)
        again = control(window, "Neuer Test", pyatspi.ROLE_PUSH_BUTTON)
        start.queryAction().doAction(0)
        # Left, then right; then the test starts.
        sides = wait_for(lambda: control(window, "Ja, stimmt – Test starten", pyatspi.ROLE_PUSH_BUTTON),
                         "Ja, stimmt – Test starten")
        wait_for(lambda: showing(label_with(window, "Kam der Ton zuerst links")) and enabled(sides),
                 "the question after the left/right check", 60)
        blocks = monitor.since(0)
        left = [b[0] for b in blocks if b[1] >= monitor.limit and b[2] < monitor.limit]
        right = [b[0] for b in blocks if b[2] >= monitor.limit and b[1] < monitor.limit]
        if not (left and right and max(left) < min(right)):
            failures.append("the left/right check did not sound left, then right")
        sides.queryAction().doAction(0)
        started = time.time()
        pressed = started
        shown, shown_at = None, started
        next_outage = started + 30
        # Listens until the results show.
        while not showing(again):
            if time.time() - started > 420:
                raise SystemExit("the test did not end within seven minutes")
            if outages and outages.kinds and time.time() > next_outage:
                kind = outages.kinds.pop(0)
                outage(window, outages, kind, monitor, failures)
                next_outage = time.time() + 35
                shown_at = pressed = time.time()
                continue
            progress = pyatspi.findDescendant(
                window, lambda a: a is not None and a.getRole() == pyatspi.ROLE_LABEL and a.name.startswith("Frequenz "))
            if progress is not None:
                if progress.name != shown:
                    shown, shown_at = progress.name, time.time()
                channel = 0 if "linkes" in progress.name else 1
                if monitor.loud[channel] > pressed + 0.5:
                    pressed = time.time()
                    heard.queryAction().doAction(0)
                # The ear before may still sound for a moment after the
                # switch; the next tone comes at least a second later.
                if monitor.loud[1 - channel] > shown_at + 0.8:
                    failures.append("the other ear heard something while %s was tested" % progress.name)
                    monitor.loud[1 - channel] = 0
            time.sleep(0.02)
        if outages and outages.kinds:
            failures.append("the test ended before every outage: %s left" % outages.kinds)
        minutes = (time.time() - started) / 60
        files = glob.glob(os.path.join(data, "quenlo", "hoertest", "hoertest-*.csv"))
        if len(files) != 1:
            raise SystemExit("expected one results file, found %s" % files)
        with open(files[0], encoding="utf-8") as f:
            rows = [r for r in csv.reader(f)]
        table = rows[rows.index(["ohr", "frequenz_hz", "schwelle_dbfs", "hinweis"]) + 1:]
        print("measured in %.1f minutes (the listener hears from %d dBFS%s):"
              % (minutes, HEARS_FROM_DB, ", outages: " + "; ".join(outages.log) if outages else ""))
        for ear, frequency, threshold, note in table:
            print("  %s ear, %s Hz: %s dBFS %s" % (ear, frequency, threshold, note))
            if threshold != str(EXPECTED_DB):
                failures.append("%s %s Hz: %s, expected %d" % (ear, frequency, threshold, EXPECTED_DB))
        if len(table) != 4:
            failures.append("expected 4 thresholds, found %d" % len(table))
        if not glob.glob(os.path.join(data, "quenlo", "hoertest", "hoertest-*.png")):
            failures.append("no audiogram saved")
        loudest = db(max(monitor.peak))
        print("  the loudest sample recorded: %.1f dBFS (the ceiling: -10)" % loudest)
        if loudest > -10 + 0.5:
            failures.append("louder than the ceiling: %.1f dBFS" % loudest)
    finally:
        quenlo.terminate()
        quenlo.wait(10)
        monitor.stop()
        bus.terminate()
        if outages:
            subprocess.run([script, "resume", outages.folder], stdout=subprocess.DEVNULL)
            subprocess.run([script, "stop", outages.folder], stdout=subprocess.DEVNULL)
    for f in failures:
        print("FAIL: " + f, file=sys.stderr)
    sys.exit(1 if failures else 0)


def outage(window, outages, kind, monitor, failures):
    """Takes sound away; the window must stop and say so, and go on only when
    asked after sound is back."""
    began = time.time()
    outages.begin(kind)
    try:
        said = wait_for(lambda: label_with(window, OUTAGE_TEXT), "the outage said in the window (%s)" % kind, 30)
        noticed = time.time() - began
        if "Esc" not in said.name:
            failures.append("the outage text does not say how to go on: " + said.name)
        # It stays stopped, and plays nothing, however long sound is away.
        time.sleep(4)
        if label_with(window, RUNNING_TEXT) or not label_with(window, OUTAGE_TEXT):
            failures.append("the test went on by itself during the outage (%s)" % kind)
    finally:
        outages.end(kind)
    back = time.time()
    time.sleep(2)
    if not label_with(window, OUTAGE_TEXT):
        failures.append("the test went on by itself once sound was back (%s)" % kind)
    # A hung server, let go, still plays what it held when it stopped (up to
    # the half second the program hands ahead): the rest of the tone that was
    # lost, which counted for nothing. A suspended sink's monitor hands on,
    # when the sink is back, the last few milliseconds it had taken before
    # (seen: one 10 ms block). After that, nothing until asked.
    since = back + {"pause": 1.0, "suspend": 0.1}.get(kind, 0)
    if not monitor.silent_since(since):
        heard = [(t - back, l, r) for t, l, r in monitor.since(since) if max(l, r) >= 32768 * 10 ** (-90 / 20)]
        failures.append("something played after the outage before the test was asked to go on (%s): %s"
                        % (kind, ", ".join("%.2f s after: %.1f/%.1f dBFS" % (t, db(l), db(r)) for t, l, r in heard[:8])))
    resume = control(window, "Fortsetzen (Esc)", pyatspi.ROLE_PUSH_BUTTON)
    for _ in range(10):
        resume.queryAction().doAction(0)
        time.sleep(2)
        if label_with(window, RUNNING_TEXT):
            break
    else:
        failures.append("the test did not go on after the outage (%s)" % kind)
    outages.log.append("%s noticed after %.1f s, going on %.1f s after sound was back"
                       % (kind, noticed, time.time() - back))


if __name__ == "__main__":
    main()
