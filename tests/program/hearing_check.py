#!/usr/bin/python3
"""The real program's hearing test, heard by a listener made of the private
sound server's monitor: it presses "Gehört" over AT-SPI whenever the tested
ear's channel was above a set level, and must get that level back, rounded up
to the test's 5 dB steps, as its threshold for each ear; the other ear's
channel stays silent.

    hearing_check.py PROGRAM

Runs inside a private D-Bus session with the X server of QUENLO_TEST_DISPLAY
and the sound server of PULSE_SERVER, recording QUENLO_TEST_SINK's monitor.
Exit status 77: no display or sound server to test on.
"""
import array
import csv
import glob
import math
import os
import subprocess
import sys
import tempfile
import threading
import time

import pyatspi

from atspikit import application, control, wait_for

HEARS_FROM_DB = -52          # the listener's threshold, between two 5 dB steps
EXPECTED_DB = -50            # what the test must find
FREQUENCIES = "1000,4000"


def showing(accessible):
    return accessible is not None and accessible.getState().contains(pyatspi.STATE_SHOWING)


class Monitor:
    """The sink's monitor, read as it plays: when each channel was last above the level."""

    def __init__(self, sink, level_db):
        self.limit = 32768 * 10 ** (level_db / 20)
        self.loud = [0.0, 0.0]
        self.peak = [0, 0]
        self.process = subprocess.Popen(
            ["parec", "-d", sink + ".monitor", "--raw", "--format=s16le", "--rate=44100", "--channels=2",
             "--latency-msec=10"], stdout=subprocess.PIPE)
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        while True:
            chunk = self.process.stdout.read(441 * 4)  # 10 ms
            if not chunk:
                return
            samples = array.array("h", chunk[:len(chunk) // 4 * 4])
            now = time.time()
            for channel in (0, 1):
                peak = max((abs(v) for v in samples[channel::2]), default=0)
                self.peak[channel] = max(self.peak[channel], peak)
                if peak >= self.limit:
                    self.loud[channel] = now

    def stop(self):
        self.process.terminate()


def main():
    program = sys.argv[1]
    sink = os.environ.get("QUENLO_TEST_SINK")
    if not os.environ.get("QUENLO_TEST_DISPLAY") or not sink:
        print("no display or sound server to test on (the test command provides them)")
        sys.exit(77)
    data = tempfile.mkdtemp(prefix="quenlo-hoertest.")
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
        started = time.time()
        start.queryAction().doAction(0)
        pressed = 0.0
        shown, shown_at = None, started
        # Listens until the results show.
        while not showing(again):
            if time.time() - started > 360:
                raise SystemExit("the test did not end within six minutes")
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
        minutes = (time.time() - started) / 60
        files = glob.glob(os.path.join(data, "quenlo", "hoertest", "hoertest-*.csv"))
        if len(files) != 1:
            raise SystemExit("expected one results file, found %s" % files)
        with open(files[0], encoding="utf-8") as f:
            rows = [r for r in csv.reader(f)]
        table = rows[rows.index(["ohr", "frequenz_hz", "schwelle_dbfs", "hinweis"]) + 1:]
        print("measured in %.1f minutes (the listener hears from %d dBFS):" % (minutes, HEARS_FROM_DB))
        for ear, frequency, threshold, note in table:
            print("  %s ear, %s Hz: %s dBFS %s" % (ear, frequency, threshold, note))
            if threshold != str(EXPECTED_DB):
                failures.append("%s %s Hz: %s, expected %d" % (ear, frequency, threshold, EXPECTED_DB))
        if len(table) != 4:
            failures.append("expected 4 thresholds, found %d" % len(table))
        if not glob.glob(os.path.join(data, "quenlo", "hoertest", "hoertest-*.png")):
            failures.append("no audiogram saved")
        loudest = 20 * math.log10(max(monitor.peak) / 32768) if max(monitor.peak) else -200
        print("  the loudest sample recorded: %.1f dBFS (the ceiling: -10)" % loudest)
        if loudest > -10 + 0.5:
            failures.append("louder than the ceiling: %.1f dBFS" % loudest)
    finally:
        quenlo.terminate()
        quenlo.wait(10)
        monitor.stop()
        bus.terminate()
    for f in failures:
        print("FAIL: " + f, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
