#!/usr/bin/python3
"""Walks the running program's AT-SPI tree as a screen reader sees it, screen by screen, and
operates it only through the actions the tree offers (what Orca does for its user).

  accessibility_walk.py main        the camera screen, the dashboard, each settings page
  accessibility_walk.py onboarding  each step of the first-run flow, to its end
  accessibility_walk.py where NAME  prints "X Y", the screen middle of the showing button NAME,
                                    for a test to click with the real pointer; exits 1 without one

Fails on any interactive control that is showing without a name. The program is asked for its
state with `$PROGRAM --status`.
"""

import json
import os
import subprocess
import sys
import time

import pyatspi

INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM,
    pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_LINK, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_SPIN_BUTTON,
}
problems = []


def status():
    out = subprocess.run([os.environ["PROGRAM"], "--status"], capture_output=True, text=True)
    try:
        return json.loads(out.stdout)
    except ValueError:
        return {}


def wait_for(what, test, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            if test():
                return
        except Exception:  # the tree changes under the walk; try again
            pass
        time.sleep(0.25)
    sys.exit(f"FAIL: {what} (status {status()})")


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name and "trellan" in app.name.lower():
            return app
    return None


def showing(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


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


def shown():
    app = application()
    return [n for n in nodes(app) if showing(n)] if app else []


def check(screen):
    """Every interactive control showing on this screen has a name."""
    controls = 0
    for node in shown():
        if node.getRole() not in INTERACTIVE:
            continue
        controls += 1
        if not (node.name or "").strip():
            problems.append(f"{screen}: a {node.getRoleName()} without a name "
                            f"(under {node.parent.getRoleName() if node.parent else 'nothing'} "
                            f"'{node.parent.name if node.parent else ''}')")
    if controls == 0:
        problems.append(f"{screen}: no interactive control could be read")
    print(f"{screen}: {controls} controls")


def find(name, roles=INTERACTIVE):
    for node in shown():
        if node.name == name and node.getRole() in roles:
            return node
    return None


def press(name):
    """The control's own action, as a screen reader's user triggers it."""
    def pressed():
        node = find(name)
        if node is None:
            return False
        action = node.queryAction()
        names = [action.getName(i).lower() for i in range(action.nActions)]
        for wanted in ("press", "toggle", "click"):
            if wanted in names:
                return action.doAction(names.index(wanted))
        return action.doAction(0)
    wait_for(f"no control named '{name}' could be pressed", pressed)


def main_screen():
    wait_for("the camera screen did not come up",
             lambda: status().get("monitor") == "running" and status().get("calibration") == "idle"
             and find("View dashboard") is not None)
    check("camera screen")
    # The live region: the score as a status bar that names the rows.
    wait_for("no status bar announces the score",
             lambda: any(n.getRole() == pyatspi.ROLE_STATUS_BAR and n.name.startswith("Posture score")
                         for n in shown()))
    press("View dashboard")
    wait_for("the dashboard did not open", lambda: status().get("page") == "dashboard")
    wait_for("the dashboard's controls did not show", lambda: find("7d") is not None)
    check("dashboard")
    press("Back to camera")
    wait_for("the dashboard did not close", lambda: status().get("page") == "none")
    press("Settings")
    for page, item in (("general", None), ("myapp", "My App"), ("camera", "Camera & data")):
        if item:
            press(item)
        wait_for(f"the settings page {page} did not show",
                 lambda page=page: status().get("settingsPage") == page)
        time.sleep(0.5)
        check(f"settings, {page}")
    # A switch operated through its action reaches the store.
    press("General")
    wait_for("General did not come back", lambda: status().get("settingsPage") == "general")
    press("Blink reminders")
    wait_for("the blink reminder switch did not toggle",
             lambda: '"eyeStrainEnabled":true' in subprocess.run(
                 [os.environ["CLI"], "settings", "--json"], capture_output=True,
                 text=True).stdout.replace(" ", ""))
    press("Back to camera")
    wait_for("the settings did not close", lambda: status().get("page") == "none")


def onboarding():
    steps = [("welcome", "Get started"), ("letter", "I promise myself"), ("how0", "Next"),
             ("how1", "Got it"), ("coaching", "Continue"), ("scan", "Calibrate")]
    for step, button in steps:
        wait_for(f"the step {step} did not show", lambda step=step: status().get("onboarding") == step)
        wait_for(f"the step {step} has no '{button}'", lambda button=button: find(button) is not None)
        time.sleep(0.4)
        check(f"onboarding, {step}")
        if step == "coaching" and find("Strict", {pyatspi.ROLE_RADIO_BUTTON}) is None:
            problems.append("onboarding, coaching: the card \"Strict\" is not readable")
        # A button may still be rising in or waiting for the camera: press until the flow moves.
        wait_for(f"'{button}' did not move the flow on",
                 lambda step=step, button=button: status().get("onboarding") != step
                 or (press_once(button) and False), seconds=120)
    wait_for("the last step did not show", lambda: find("Let's go") is not None, seconds=120)
    check("onboarding, done")
    wait_for("\"Let's go\" did not end the flow",
             lambda: subprocess.run([os.environ["CLI"], "store", "get", "tr_onboarding_v1"],
                                    capture_output=True, text=True).stdout.strip() == "done"
             or (press_once("Let's go") and False))


def press_once(name):
    node = find(name)
    if node is not None:
        node.queryAction().doAction(0)
        time.sleep(0.5)
    return True


def where(name):
    try:
        node = find(name, {pyatspi.ROLE_PUSH_BUTTON})
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS) if node else None
    except Exception:  # the tree changed under the search
        box = None
    if box is None or box.width <= 0 or box.height <= 0:
        sys.exit(1)
    print(box.x + box.width // 2, box.y + box.height // 2)


if __name__ == "__main__":
    if sys.argv[1] == "where":
        where(sys.argv[2])
        sys.exit(0)
    wait_for("the program did not appear on the accessibility bus", lambda: application() is not None)
    {"main": main_screen, "onboarding": onboarding}[sys.argv[1]]()
    if problems:
        print("\n".join(problems), file=sys.stderr)
        sys.exit("FAIL: controls without a name")
    print("ok")
