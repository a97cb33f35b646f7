#!/usr/bin/python3
"""The real program as a screen reader meets it over AT-SPI: every control
found by its accessible name, spin fields read and set through their value,
names that follow what the windows show.

    atspi_check.py PROGRAM

Runs inside a private D-Bus session (dbus-run-session) with the X server of
QUENLO_TEST_DISPLAY, or the Wayland compositor of QUENLO_TEST_WAYLAND_DISPLAY
and no X server at all, and the sound server of PULSE_SERVER; the program
runs from a copy in a temporary folder, so that its settings land there.
Exit status 77: no display to test on.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

from atspikit import application, control, wait_for

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def frame(app, title, holding=None):
    """The shown frame of that title (and holding that control)."""
    for child in app:
        if child is not None and child.getRole() == pyatspi.ROLE_FRAME and child.name == title \
                and child.getState().contains(pyatspi.STATE_SHOWING) \
                and (holding is None or control(child, holding) is not None):
            return child
    return None


def press(accessible):
    action = accessible.queryAction()
    action.doAction(0)


def text_of(accessible):
    t = accessible.queryText()
    return t.getText(0, t.characterCount)


def main():
    program = sys.argv[1]
    if not os.environ.get("QUENLO_TEST_DISPLAY") and not os.environ.get("QUENLO_TEST_WAYLAND_DISPLAY"):
        print("no display to test on (the test command provides one)")
        sys.exit(77)
    folder = tempfile.mkdtemp(prefix="quenlo-atspi.")
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    quenlo = None
    try:
        copy = os.path.join(folder, "quenlo")
        shutil.copy(program, copy)
        shutil.copytree(os.path.join(os.path.dirname(program), "html"), os.path.join(folder, "html"),
                        dirs_exist_ok=True)
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", ASAN_OPTIONS="detect_leaks=0")
        if os.environ.get("QUENLO_TEST_WAYLAND_DISPLAY"):
            env.pop("DISPLAY", None)
            env.update(WAYLAND_DISPLAY=os.environ["QUENLO_TEST_WAYLAND_DISPLAY"], QT_QPA_PLATFORM="wayland")
        else:
            env.update(DISPLAY=os.environ["QUENLO_TEST_DISPLAY"], QT_QPA_PLATFORM="xcb")
        time.sleep(0.5)
        quenlo = subprocess.Popen([copy], env=env, cwd=folder)
        app = wait_for(application, "the program on the accessibility bus")

        start = wait_for(lambda: frame(app, "Tongenerator", "Beenden"), "the start window as a frame")
        for name in ["Beenden", "physikalisch mit Wellenbild", "musikalisch in Halbton- oder Oktavschritten",
                     "Hinweis", "Lautsprechertest", "Homepage speziell", "Homepage", "Email",
                     "Downmload bei Heise", "Infotext"]:
            check(control(start, name) is not None, "start window: " + name)

        # The pitch grid.
        press(control(start, "musikalisch in Halbton- oder Oktavschritten", pyatspi.ROLE_PUSH_BUTTON))
        grid = wait_for(lambda: frame(app, "Tonhöhe bestimmen"), "the pitch-grid window as a frame")
        length = control(grid, "Länge [ms]", pyatspi.ROLE_SPIN_BUTTON)
        check(length is not None, "pitch grid: the length field")
        value = length.queryValue()
        check(value.currentValue == 1000, "length reads 1000, not %s" % value.currentValue)
        check(value.minimumValue < -1e9 and value.maximumValue > 1e9,
              "a field without limits reports the whole range, not %s..%s" % (value.minimumValue,
                                                                                 value.maximumValue))
        value.currentValue = 2500
        wait_for(lambda: text_of(length) == "2500", "the length set through its value")
        reference = control(grid, "Kammerton in Hz", pyatspi.ROLE_SPIN_BUTTON)
        check(reference is not None and reference.queryValue().currentValue == 440, "reference pitch 440")
        if os.environ.get("QUENLO_ATSPI_DUMP"):
            for a in pyatspi.findAllDescendants(grid, lambda a: True):
                print(a.getRoleName(), repr(a.name), file=sys.stderr)
        mode = pyatspi.findDescendant(grid, lambda a: a is not None and a.getRole() == pyatspi.ROLE_COMBO_BOX)
        check(mode.name == "Halbtöne" and mode.description == "Art der Unterteilung",
              "the mode box says its mode and what it is: %r, %r" % (mode.name, mode.description))
        for name in ["Zurück", "Frequenz[Hz]", "Aushalten", "Stop", "Lautstärke",
                     "links", "rechts", "Tonhöhen"]:
            check(control(grid, name) is not None, "pitch grid: " + name)
        check(control(grid, "50%", pyatspi.ROLE_LABEL) is not None, "the volume label is named 50%")
        table = control(grid, "Tonhöhen", pyatspi.ROLE_TABLE)
        cell = table.queryTable().getAccessibleAt(0, 5)
        check(cell.name == "440 a1, Oktave 6, Stufe 1", "cell names its place: %r" % cell.name)
        press(control(grid, "Zurück", pyatspi.ROLE_PUSH_BUTTON))
        start = wait_for(lambda: frame(app, "Tongenerator", "Beenden"), "back at the start window")

        # The generator.
        press(control(start, "physikalisch mit Wellenbild", pyatspi.ROLE_PUSH_BUTTON))
        generator = wait_for(lambda: frame(app, "Tongenerator", "Ende"), "the generator window as a frame")
        duration = control(generator, "Dauer in Hundertstelsekunden", pyatspi.ROLE_SPIN_BUTTON)
        d = duration.queryValue()
        check((d.currentValue, d.minimumValue, d.maximumValue) == (50, 0, 1000),
              "duration 50 in 0..1000, not %s in %s..%s" % (d.currentValue, d.minimumValue, d.maximumValue))
        d.currentValue = 20
        wait_for(lambda: text_of(duration) == "20", "the duration set through its value")
        for name in ["Spiele einmal", "Beispiel", "dauernd", "höher werdend", "mit Schrittweite", "Schrittweite",
                     "Amplitude", "Frequenz", "tiefer höher", "tiefer", "höher", "Wellenbild"]:
            check(control(generator, name) is not None, "generator: " + name)
        slider = control(generator, "Frequenz", pyatspi.ROLE_SLIDER)
        check(slider is not None and slider.description == "440 Hz",
              "the frequency slider says its frequency: %r" % (slider.description if slider else None))
        if slider is not None:
            slider.queryValue().currentValue = 10000
            wait_for(lambda: slider.description == "25000 Hz", "the slider's frequency following a move")
            slider.queryValue().currentValue = 5000
        press(control(generator, "Erweitert", pyatspi.ROLE_PUSH_BUTTON))
        wait_for(lambda: control(generator, "Ausgangswerte", pyatspi.ROLE_PUSH_BUTTON), "Erweitert becomes Ausgangswerte")
        step = control(generator, "Schrittweite", pyatspi.ROLE_SPIN_BUTTON)
        step.queryValue().currentValue = 5
        wait_for(lambda: control(generator, "höher +5", pyatspi.ROLE_PUSH_BUTTON), "the step button named +5")
        check(control(generator, "tiefer -5", pyatspi.ROLE_PUSH_BUTTON) is not None, "the step button named -5")
        plot = control(generator, "Wellenbild")
        wait_for(lambda: plot.description.startswith("f = 440 Hz"), "the plot's caption as its description")
        press(control(generator, "Ende", pyatspi.ROLE_PUSH_BUTTON))
        start = wait_for(lambda: frame(app, "Tongenerator", "Beenden"), "the start window again")
        press(control(start, "Beenden", pyatspi.ROLE_PUSH_BUTTON))
        quenlo.wait(20)
        check(quenlo.returncode == 0, "the program ended normally")
    finally:
        if quenlo and quenlo.poll() is None:
            quenlo.kill()
        bus.terminate()
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        raise SystemExit("%d checks failed" % len(failures))
    print("all checks passed")


if __name__ == "__main__":
    main()
