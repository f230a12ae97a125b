#!/usr/bin/env python3
"""The installer under Wine, in a prefix of its own made afresh, as a company's IT and a user
meet it: a silent install puts the files under Program Files, the Start menu's entries, the
.512 file type and the entry of "Programs and Features" in place; a key image opened through
its file type (as a double click does) comes up loaded in the window; a newer version replaces
the installed one; the silent uninstall takes away all of that and leaves the user's key files
and archive.

Environment: KEYDEC_MSI, KEYDEC_MSI_STAGE, KEYDEC_MAKE_MSI, KEYDEC_WXS, KEYDEC_VERSION,
KEYDEC_SOURCE_DIR, KEYDEC_TEST_DIR, CMAKE_COMMAND, WINE64, WINESERVER."""
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

MSI = os.environ["KEYDEC_MSI"]
SOURCE = os.environ["KEYDEC_SOURCE_DIR"]
WORK = os.environ["KEYDEC_TEST_DIR"]
WINE = os.environ["WINE64"]
WINESERVER = os.environ["WINESERVER"]
VERSION = os.environ["KEYDEC_VERSION"]
PREFIX = os.path.join(WORK, "prefix")
CAPTION = " Дешифратор  v.8"
PROGRAM_FILES = os.path.join(PREFIX, "drive_c", "Program Files", "keydec")
INSTALLED = ["keydec-gui.exe", "keydec.exe", "demo.512", "README-ru.txt", "README-ru.html"]
SHORTCUTS = ["Дешифратор keydec.lnk", "Командная строка keydec.lnk", "Руководство keydec.lnk"]
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"


def prefix_script(*args):
    subprocess.run([os.environ["CMAKE_COMMAND"], f"-DPREFIX={PREFIX}", f"-DWINE64={WINE}",
                    f"-DWINESERVER={WINESERVER}", *args, "-P",
                    os.path.join(SOURCE, "cmake", "WinePrefix.cmake")],
                   check=True, capture_output=True, timeout=300)


class MsiTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)
        prefix_script()
        with open(PREFIX + "-display") as f:
            display = ":" + f.read().strip()
        env = {k: v for k, v in os.environ.items() if not k.startswith("KEYDEC_")}
        # No menu entries of the Linux desktop for the shortcuts the installer makes.
        cls.env = dict(env, WINEPREFIX=PREFIX, WINEDEBUG="-all", DISPLAY=display,
                       LC_CTYPE="C.UTF-8",
                       WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        users = os.path.join(PREFIX, "drive_c", "users")
        user = next(u for u in os.listdir(users) if u != "Public")
        cls.home = os.path.join(users, user)
        # The Start menu's folder for every user; Wine's installer makes it in the installing
        # user's own.
        menu = os.path.join("Microsoft", "Windows", "Start Menu", "Programs", "keydec")
        cls.menus = [os.path.join(PREFIX, "drive_c", "ProgramData", menu),
                     os.path.join(cls.home, "AppData", "Roaming", menu)]

    @classmethod
    def tearDownClass(cls):
        prefix_script("-DSTOP=ON")

    def wine(self, *args, timeout=120):
        return subprocess.run([WINE, *args], env=self.env, capture_output=True, text=True,
                              timeout=timeout)

    def msiexec(self, *args):
        done = self.wine("msiexec", *args, "/qn", timeout=300)
        self.assertEqual(done.returncode, 0, f"msiexec {' '.join(args)}: {done.stderr}")

    def registry(self, key):
        """The values of `key` ("" for its default) as reg query shows them, or None."""
        done = self.wine("reg", "query", key)
        if done.returncode != 0:
            return None
        values = {}
        for line in done.stdout.splitlines():
            value = re.match(r"    (.*?)    (REG_\w+)(?:    (.*))?$", line.rstrip("\r"))
            if value:
                name = "" if value[1] == "(Default)" else value[1]
                values[name] = value[3] or ""
        return values

    def uninstall_entries(self):
        """(DisplayName, DisplayVersion, Publisher, UninstallString) of each entry that
        "Programs and Features" lists for keydec."""
        done = self.wine("reg", "query", UNINSTALL)
        entries = []
        for key in done.stdout.splitlines():
            if key.startswith("HKEY_LOCAL_MACHINE" + UNINSTALL[4:] + "\\"):
                values = self.registry(key) or {}
                if values.get("DisplayName") == "keydec":
                    entries.append((values["DisplayName"], values.get("DisplayVersion"),
                                    values.get("Publisher"), values.get("UninstallString")))
        return entries

    def menu(self):
        """The shortcuts in the Start menu's folder "keydec"."""
        found = [sorted(os.listdir(m)) for m in self.menus if os.path.isdir(m)]
        return found[0] if len(found) == 1 else found

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=30)

    def main_window(self, seconds=30):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            found = self.xdotool("search", "--onlyvisible", "--name", "^" + CAPTION + "$")
            if found.returncode == 0 and found.stdout.split():
                return found.stdout.split()[0]
            time.sleep(0.2)
        return None

    def geometry(self, window):
        left = top = width = height = None
        for line in self.xdotool("getwindowgeometry", window).stdout.splitlines():
            if "Position:" in line:
                left, top = (int(v) for v in line.split(":")[1].split()[0].split(","))
            if "Geometry:" in line:
                width, height = (int(v) for v in line.split(":")[1].strip().split("x"))
        return left, top, width, height

    def open_by_shell(self, path):
        """The height of the main window that opening `path` as Explorer does (by its file
        type, or the shortcut's target) shows; the window is then closed by its close box."""
        # start.exe returns at once; the program it starts must not hold our pipes.
        started = subprocess.run([WINE, "start", "/unix", path], env=self.env, timeout=60,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(started.returncode, 0)
        window = self.main_window()
        self.assertIsNotNone(window, "no main window came up for the key image")
        time.sleep(0.5)  # the load named on the command line comes right after the show
        left, top, width, height = self.geometry(window)
        self.xdotool("mousemove", str(left + width - 12), str(top + 10), "click", "1")
        end = time.monotonic() + 30
        while self.main_window(0.1) is not None:
            self.assertLess(time.monotonic(), end, "the window did not close")
            time.sleep(0.2)
        return height

    def next_version_msi(self):
        """The same package as a later version: the patch number one higher."""
        major, minor, patch = VERSION.split(".")
        later = f"{major}.{minor}.{int(patch) + 1}"
        path = os.path.join(WORK, f"keydec-{later}-win64.msi")
        subprocess.run([sys.executable, os.environ["KEYDEC_MAKE_MSI"], os.environ["KEYDEC_WXS"],
                        path, os.environ["KEYDEC_MSI_STAGE"], f"Version={later}"],
                       check=True, timeout=120)
        return path, later

    def test_install_open_upgrade_uninstall(self):
        self.msiexec("/i", MSI)

        # The files, each as the package holds it, and the command line runs from there.
        for name in INSTALLED:
            with open(os.path.join(PROGRAM_FILES, name), "rb") as got, \
                    open(os.path.join(os.environ["KEYDEC_MSI_STAGE"], name), "rb") as want:
                self.assertEqual(got.read(), want.read(), name)
        version = self.wine(os.path.join(PROGRAM_FILES, "keydec.exe"), "--version")
        self.assertIn(VERSION, version.stdout)
        self.assertEqual(self.menu(), sorted(SHORTCUTS))

        # The file type: the program opens .512 files, shows its icon on them and is listed
        # under "Open with".
        gui = r"C:\Program Files\keydec\keydec-gui.exe"
        self.assertEqual(self.registry(r"HKCR\.512")[""], "keydec.KeyImage")
        self.assertIn("keydec.KeyImage", self.registry(r"HKCR\.512\OpenWithProgids"))
        self.assertEqual(self.registry(r"HKCR\keydec.KeyImage\shell\open\command")[""],
                         f'"{gui}" "%1"')
        self.assertEqual(self.registry(r"HKCR\keydec.KeyImage\DefaultIcon")[""], f'"{gui}",0')
        self.assertIn(".512",
                      self.registry(r"HKCR\Applications\keydec-gui.exe\SupportedTypes"))
        entries = self.uninstall_entries()
        self.assertEqual(len(entries), 1, entries)
        self.assertEqual(entries[0][1:3], (VERSION, "keydec"))
        self.assertIn("MsiExec.exe /X", entries[0][3])

        # The program started from the Start menu, then a key image the user keeps opened as a
        # double click opens it: the window comes up with the key loaded (its full height,
        # 159 against 84 with nothing loaded).
        menu = next(m for m in self.menus if os.path.isdir(m))
        alone = self.open_by_shell(os.path.join(menu, "Дешифратор keydec.lnk"))
        documents = os.path.join(self.home, "Documents")
        os.makedirs(documents, exist_ok=True)
        key = os.path.join(documents, "ключ.512")
        shutil.copy(os.path.join(SOURCE, "samples", "demo.512"), key)
        self.assertEqual(self.open_by_shell(key) - alone, 159 - 84)
        # The archive, which every read fills; and a key saved into the program's folder.
        stored = self.wine(os.path.join(PROGRAM_FILES, "keydec.exe"), "archive", "add",
                           "Z:" + key.replace("/", "\\"))
        self.assertEqual(stored.returncode, 0, stored.stderr)
        archive = os.path.join(self.home, "AppData", "Local", "keydec", "archive")
        archived = sorted(os.path.join(d, f) for d, _, fs in os.walk(archive) for f in fs)
        self.assertTrue(any(f.endswith(".512") for f in archived), archived)
        beside = os.path.join(PROGRAM_FILES, "Рейс 12.512")
        shutil.copy(key, beside)

        # A newer version replaces this one: one entry, the new version, the files in place.
        later_msi, later = self.next_version_msi()
        self.msiexec("/i", later_msi)
        entries = self.uninstall_entries()
        self.assertEqual([e[1] for e in entries], [later])
        for name in INSTALLED:
            self.assertTrue(os.path.isfile(os.path.join(PROGRAM_FILES, name)), name)
        self.assertEqual(self.menu(), sorted(SHORTCUTS))

        # Uninstalled: nothing of the program is left; the user's files are.
        self.msiexec("/x", later_msi)
        self.assertEqual(os.listdir(PROGRAM_FILES), ["Рейс 12.512"])
        self.assertEqual(self.menu(), [])
        for gone in (r"HKCR\.512", r"HKCR\keydec.KeyImage", r"HKCR\Applications\keydec-gui.exe",
                     r"HKLM\Software\keydec"):
            self.assertIsNone(self.registry(gone), gone)
        self.assertEqual(self.uninstall_entries(), [])
        self.assertTrue(os.path.isfile(key))
        self.assertEqual(
            sorted(os.path.join(d, f) for d, _, fs in os.walk(archive) for f in fs), archived)


if __name__ == "__main__":
    unittest.main(verbosity=2)
