"""What the AT-SPI checks share: waiting for what a program shows, finding
the program and its controls by their accessible names."""
import time

import pyatspi


def wait_for(find, what, seconds=15):
    until = time.time() + seconds
    while time.time() < until:
        found = find()
        if found:
            return found
        time.sleep(0.1)
    raise SystemExit("not found: " + what)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "quenlo":
            return app
    return None


def control(root, name, role=None):
    return pyatspi.findDescendant(
        root, lambda a: a is not None and a.name == name and (role is None or a.getRole() == role))
