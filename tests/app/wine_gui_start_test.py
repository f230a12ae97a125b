#!/usr/bin/env python3
"""keydec-gui.exe started as Explorer starts it, under Wine on the run's X server: with no
arguments, and with a .512 given on its command line ("Open with"). Its main window comes up
with its caption (loaded: at its full height), and a click on its close box ends the program
with status 0.

Environment: KEYDEC_GUI_EXE, KEYDEC_DISPLAY_FILE, KEYDEC_SOURCE_DIR, WINE64, WINEPREFIX."""
import os
import subprocess
import time
import unittest

EXE = os.environ["KEYDEC_GUI_EXE"]
WINE = os.environ["WINE64"]
SOURCE = os.environ["KEYDEC_SOURCE_DIR"]
with open(os.environ["KEYDEC_DISPLAY_FILE"]) as f:
    DISPLAY = ":" + f.read().strip()
CAPTION = " Дешифратор  v.8"


def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=DISPLAY),
                          capture_output=True, text=True, timeout=30)


def wait_window(seconds=30):
    """The X window of the main window, once it is shown."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = xdotool("search", "--onlyvisible", "--name", "^" + CAPTION + "$")
        if found.returncode == 0 and found.stdout.split():
            return found.stdout.split()[0]
        time.sleep(0.2)
    return None


def geometry(window):
    """(left, top, width, height) of an X window, the frame Wine draws included."""
    left = top = width = height = None
    for line in xdotool("getwindowgeometry", window).stdout.splitlines():
        if "Position:" in line:
            left, top = (int(v) for v in line.split(":")[1].split()[0].split(","))
        if "Geometry:" in line:
            width, height = (int(v) for v in line.split(":")[1].strip().split("x"))
    return left, top, width, height


class StartTest(unittest.TestCase):
    def start(self, args):
        env = dict(os.environ, DISPLAY=DISPLAY, WINEDEBUG="-all")
        return subprocess.Popen([WINE, EXE] + args, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)

    def shown(self, args):
        """Starts the program, waits for its main window and closes it: the window's height."""
        program = self.start(args)
        window = wait_window()
        if window is None:
            program.kill()
            self.fail("no main window")
        time.sleep(0.5)  # the load named on the command line comes right after the show
        left, top, width, shown = geometry(window)
        # The close box: the caption's last button, in the window's top right corner.
        xdotool("mousemove", str(left + width - 12), str(top + 10), "click", "1")
        try:
            self.assertEqual(program.wait(30), 0, program.stderr.read())
        except subprocess.TimeoutExpired:
            program.kill()
            self.fail("keydec-gui.exe did not end when its window was closed")
        return shown

    def test_started_alone_and_with_a_key_to_open(self):
        alone = self.shown([])
        demo = "Z:" + os.path.join(SOURCE, "samples", "demo.512").replace("/", "\\")
        loaded = self.shown([demo])
        # The source row alone (84), then the whole window of a loaded key (159).
        self.assertEqual(loaded - alone, 159 - 84)


if __name__ == "__main__":
    unittest.main(verbosity=2)
