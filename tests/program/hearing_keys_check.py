#!/usr/bin/python3
"""The real program's hearing test as a person uses it: real key presses
(XTEST, as a keyboard makes them) while the tones play, and no accessibility
tool running, so nothing but the keys wakes the program. A listener made of
the private sound server's monitor hears from a set level on both ears and
presses Space as soon as it hears a tone, during its pulses. Checked:

- the calibration tone plays until stopped, at -30 dBFS on both ears; ten
  presses in a row leave no sound behind (Space on the focused button: the
  mnemonic Alt+K, like any of Qt's, takes presses 100 ms apart as one);
- the left/right check sounds left, then right;
- answers given during the tone count: every threshold is the listener's
  level, rounded up to the test's 5 dB steps;
- Escape during a tone stops it at once, nothing plays while paused, and
  Escape goes on;
- a tone sounds on one ear only, never above the ceiling;
- keys pressed on the results page start nothing.

    hearing_keys_check.py PROGRAM

Uses the X server of QUENLO_TEST_DISPLAY and the sound server of
PULSE_SERVER, recording QUENLO_TEST_SINK's monitor. Exit status 77: no
display or sound server to test on.
"""
import csv
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

from listenerkit import Monitor, db

HEARS_FROM_DB = -52
EXPECTED_DB = -50
FREQUENCIES = "1000,4000"
SILENT_DB = -90


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "30"] + list(keys), check=True)


def loud_channels(block, limit):
    return [c for c in (0, 1) if block[1 + c] >= limit]


def wait_until(condition, seconds):
    until = time.time() + seconds
    while time.time() < until:
        if condition():
            return True
        time.sleep(0.01)
    return False


def main():
    program = sys.argv[1]
    sink = os.environ.get("QUENLO_TEST_SINK")
    display = os.environ.get("QUENLO_TEST_DISPLAY")
    if not display or not sink:
        print("no display or sound server to test on (the test command provides them)")
        sys.exit(77)
    os.environ["DISPLAY"] = display
    data = tempfile.mkdtemp(prefix="quenlo-hoertest.")
    monitor = Monitor(sink, HEARS_FROM_DB)
    silent = 32768 * 10 ** (SILENT_DB / 20)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "AT_SPI", "QT_LINUX_ACCESS"))}
    env.update(ASAN_OPTIONS="detect_leaks=0", QT_QPA_PLATFORM="xcb", XDG_DATA_HOME=data, QT_ACCESSIBILITY="0",
               QUENLO_HOERTEST_FREQUENCIES=FREQUENCIES)
    quenlo = subprocess.Popen([program, "--hoertest"], env=env)
    failures = []
    events = []
    results = os.path.join(data, "quenlo", "hoertest")

    def check(ok, what):
        if not ok:
            failures.append(what)
        return ok

    try:
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Hörtest$"],
                                check=True, capture_output=True, text=True, timeout=60).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        time.sleep(1)

        # The calibration tone: until stopped.
        pressed = time.time()
        key("alt+k")
        check(wait_until(lambda: monitor.loud[0] > pressed and monitor.loud[1] > pressed, 5),
              "the calibration tone did not sound on both ears")
        time.sleep(3)
        level = [db(max(b[1 + c] for b in monitor.since(time.time() - 1))) for c in (0, 1)]
        check(all(abs(l + 30) < 0.6 for l in level), "the calibration tone, 3 s on: %s dBFS, not -30" % level)
        stopped = time.time()
        key("alt+k")
        time.sleep(2)
        check(monitor.silent_since(stopped + 0.5, SILENT_DB), "the calibration tone went on after it was stopped")
        # Space on the focused button: ten clicks, each taken as it comes.
        many = time.time()
        key(*["space"] * 10)
        time.sleep(4)
        check(monitor.silent_since(many + 1.5, SILENT_DB), "ten presses on the calibration button left a sound playing")

        # Left, then right.
        sides = time.time()
        key("alt+b")
        time.sleep(5)
        blocks = monitor.since(sides)
        left = [b[0] for b in blocks if loud_channels(b, monitor.limit) == [0]]
        right = [b[0] for b in blocks if loud_channels(b, monitor.limit) == [1]]
        check(left and right and max(left) < min(right) + 0.1,
              "the left/right check did not sound left, then right")
        check(not any(len(loud_channels(b, monitor.limit)) == 2 for b in blocks),
              "the left/right check sounded on both ears at once")
        key("Return")  # "Ja, stimmt – Test starten" has the focus

        # The test: Space as soon as a tone is heard; Escape once, during a tone.
        started = time.time()
        delays = []
        events = []
        paused = False
        last = started
        onset = None
        while not glob.glob(os.path.join(results, "hoertest-*.csv")):
            if time.time() - started > 480:
                raise SystemExit("the test did not end within eight minutes")
            blocks = monitor.since(last)
            if blocks:
                last = blocks[-1][0] + 1e-6
            for b in blocks:
                if b[1] >= silent and b[2] >= silent:
                    failures.append("a tone sounded on both ears at %.1f s" % (b[0] - started))
                if onset is None and loud_channels(b, monitor.limit):
                    onset = b[0]
            if onset is None:
                time.sleep(0.01)
                continue
            ear = "left" if monitor.since(onset)[0][1] >= monitor.limit else "right"
            if len(delays) == 3 and not paused:
                paused = True
                time.sleep(0.1)
                at = time.time()
                key("Escape")
                events.append("%6.1f s: Escape" % (at - started))
                time.sleep(4)
                check(monitor.silent_since(at + 0.3, SILENT_DB),
                      "Escape during a tone: sound went on while paused")
                key("Escape")
            else:
                key("space")
                delays.append(time.time() - onset)
                events.append("%6.1f s: Space" % (time.time() - started))
            # The next tone comes after its own wait.
            time.sleep(1.2)
            tone = [b for b in monitor.since(onset) if b[0] < onset + 1.1]
            events.append("%6.1f s: a tone on the %s ear, %.1f dBFS" % (
                onset - started, ear, db(max(max(b[1], b[2]) for b in tone))))
            last = time.time()
            onset = None
        minutes = (time.time() - started) / 60

        # Stray keys on the results page.
        time.sleep(0.5)
        stray = time.time()
        key("space", "Return", "Escape", "space")
        time.sleep(4)
        check(monitor.silent_since(stray, SILENT_DB), "a key on the results page started a sound")
        check(len(glob.glob(os.path.join(results, "hoertest-*.csv"))) == 1, "more than one result saved")
        check(quenlo.poll() is None, "the program ended")

        files = glob.glob(os.path.join(results, "hoertest-*.csv"))
        with open(files[0], encoding="utf-8") as f:
            rows = [r for r in csv.reader(f)]
        table = rows[rows.index(["ohr", "frequenz_hz", "schwelle_dbfs", "hinweis"]) + 1:]
        print("measured in %.1f minutes; Space pressed %.2f s (median) and at most %.2f s after a tone was "
              "heard, while it played (the listener hears from %d dBFS):"
              % (minutes, statistics.median(delays), max(delays), HEARS_FROM_DB))
        for ear, frequency, threshold, note in table:
            print("  %s ear, %s Hz: %s dBFS %s" % (ear, frequency, threshold, note))
            check(threshold == str(EXPECTED_DB), "%s %s Hz: %s, expected %d" % (ear, frequency, threshold, EXPECTED_DB))
        check(len(table) == 4, "expected 4 thresholds, found %d" % len(table))
        loudest = db(max(monitor.peak))
        print("  the loudest sample recorded: %.1f dBFS (the ceiling: -10)" % loudest)
        check(loudest <= -10 + 0.5, "louder than the ceiling: %.1f dBFS" % loudest)
    finally:
        quenlo.terminate()
        quenlo.wait(10)
        monitor.stop()
    if failures and events:
        print("what the listener heard and did:\n" + "\n".join(events))
    for f in failures:
        print("FAIL: " + f, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
