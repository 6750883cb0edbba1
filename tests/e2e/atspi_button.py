#!/usr/bin/python3
"""Where a button of the running program is on the screen, as a screen reader finds it.

  atspi_button.py NAME   prints "X Y", the middle of the showing push button called NAME,
                         in screen coordinates; exits 1 when there is none.

Tests click there with the real pointer, so the click goes through the window as a user's does,
without guessing a control's place from pixels.
"""

import sys

import pyatspi


def nodes(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from nodes(child, depth + 1)


def main():
    name = sys.argv[1]
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or not app.name or "trellan" not in app.name.lower():
            continue
        for node in nodes(app):
            try:
                states = node.getState()
                if (node.getRole() != pyatspi.ROLE_PUSH_BUTTON or node.name != name
                        or not states.contains(pyatspi.STATE_SHOWING)):
                    continue
                box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            except Exception:  # the tree changes under the search
                continue
            if box.width > 0 and box.height > 0:
                print(box.x + box.width // 2, box.y + box.height // 2)
                return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
