#!/usr/bin/python3
"""Where a control of the running program is on the screen, found by its
accessible name as a screen reader finds it: prints the centre "x y" of the
first shown control of that name (and role, when given), or nothing.

    atspi_locate.py NAME [ROLE]     ROLE as AT-SPI names it, e.g. "push button"
"""
import sys

import pyatspi


def main():
    name = sys.argv[1]
    role = sys.argv[2] if len(sys.argv) > 2 else None
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != "quenlo":
            continue
        found = pyatspi.findDescendant(
            app, lambda a: a is not None and a.name == name
            and (role is None or a.getRoleName() == role)
            and a.getState().contains(pyatspi.STATE_SHOWING))
        if found is not None:
            e = found.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            print(e.x + e.width // 2, e.y + e.height // 2)
            return


if __name__ == "__main__":
    main()
