#!/usr/bin/python3
"""The real program's "Messen" window as a screen reader meets it: a loopback
measurement (the private sound server's sink, recorded from its monitor)
started over AT-SPI shows its result (latency, polarity right, the response
flat in the plot's description) and is saved as four files under the data
folder; a second measurement lists the first as an earlier one to compare.

    measure_check.py PROGRAM

Runs inside a private D-Bus session with the X server of QUENLO_TEST_DISPLAY
and the sound server of PULSE_SERVER, whose QUENLO_TEST_SINK it measures.
Exit status 77: no display or sound server to test on.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

import pyatspi

from atspikit import application, control, wait_for


def label_with(window, text):
    return pyatspi.findDescendant(
        window, lambda a: a is not None and a.getRole() == pyatspi.ROLE_LABEL and text in (a.name or ""))


def press(button):
    button.queryAction().doAction(0)


def main():
    program = sys.argv[1]
    sink = os.environ.get("QUENLO_TEST_SINK")
    if not os.environ.get("QUENLO_TEST_DISPLAY") or not sink or not os.environ.get("PULSE_SERVER"):
        print("no display or sound server to test on (the test command provides them)")
        sys.exit(77)
    # The window offers the server's defaults first: the sink and its monitor.
    subprocess.run(["pactl", "set-default-sink", sink], check=True)
    subprocess.run(["pactl", "set-default-source", sink + ".monitor"], check=True)
    data = tempfile.mkdtemp(prefix="quenlo-messen.")
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", ASAN_OPTIONS="detect_leaks=0",
               DISPLAY=os.environ["QUENLO_TEST_DISPLAY"], QT_QPA_PLATFORM="xcb", XDG_DATA_HOME=data)
    time.sleep(0.5)
    quenlo = subprocess.Popen([program, "--messen"], env=env)
    failures = []
    try:
        app = wait_for(application, "the program on the accessibility bus")
        window = wait_for(lambda: pyatspi.findDescendant(
            app, lambda a: a is not None and a.getRole() == pyatspi.ROLE_FRAME and a.name == "Messen"),
            "the Messen window")
        for name in ("Obergrenze (dBFS)", "Ausgang", "Eingang", "Pegel (dBFS)", "Länge des Sweeps (s)", "Messen",
                     "Speichern", "Geräte neu einlesen", "Frühere Messungen zum Vergleich", "Frequenzgang"):
            if control(window, name) is None:
                failures.append("no control named " + name)
        length = control(window, "Länge des Sweeps (s)")
        length.queryValue().currentValue = 2
        measure = control(window, "Messen", pyatspi.ROLE_PUSH_BUTTON)
        save = control(window, "Speichern", pyatspi.ROLE_PUSH_BUTTON)
        folder = os.path.join(data, "quenlo", "messungen")
        for round_ in (1, 2):
            # A server that faltered is said so, and measured again (a
            # PipeWire graph that has just started falters now and then).
            for attempt in range(3):
                press(measure)
                wait_for(lambda: save.getState().contains(pyatspi.STATE_SENSITIVE)
                         or label_with(window, "Messung nicht möglich"), "the measurement's end", seconds=60)
                if not label_with(window, "Aussetzer"):
                    break
                print("measured again:", label_with(window, "Aussetzer").name)
            result = wait_for(lambda: label_with(window, "Latenz:"), "a result", seconds=5)
            wait_for(lambda: save.getState().contains(pyatspi.STATE_SENSITIVE), "Speichern enabled", seconds=5)
            if "Polarität: richtig" not in result.name:
                failures.append("round %d: %s" % (round_, result.name))
            plot = control(window, "Frequenzgang")
            levels = [float(v.replace(",", ".")) for v in re.findall(r"Hz (-?[0-9]+,[0-9]) dB", plot.description or "")]
            if len(levels) != 3 or any(abs(v) > 0.1 for v in levels):
                failures.append("round %d: the loopback is not flat: %s" % (round_, plot.description))
            press(save)
            wait_for(lambda: label_with(window, "Gespeichert in"), "saved", seconds=20)
        files = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        ends = sorted(f[len("messung-") + 19:] for f in files)
        if len(files) != 8 or ends.count("-response.csv") != 2 or ends.count(".png") != 2 \
                or ends.count("-ir.wav") != 2 or ends.count("-distortion.csv") != 2:
            failures.append("saved: %s" % files)
        earlier = control(window, "Frühere Messungen zum Vergleich")
        if earlier is None or earlier.childCount != 1:
            failures.append("the first measurement is not listed as an earlier one")
    finally:
        quenlo.terminate()
        try:
            quenlo.wait(10)
        except subprocess.TimeoutExpired:
            quenlo.kill()
        bus.terminate()
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("Messen: a loopback measured twice over AT-SPI, flat, saved, the first listed to compare")


if __name__ == "__main__":
    main()
