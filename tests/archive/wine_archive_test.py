#!/usr/bin/env python3
"""keydec.exe archive and protocol under Wine with Cyrillic names: the archive folder that
KEYDEC_ARCHIVE names, the image files stored and listed, what the user typed for a limiter,
the protocol written beside; without KEYDEC_ARCHIVE, the archive is in %LOCALAPPDATA%. And the
archive's conditions on Windows' side: odd numbers, a cut-off image, an oversized record, two
changes at once under the folder's lock.

Environment: KEYDEC_EXE, KEYDEC_SOURCE_DIR, WINE64, WINEPREFIX (set by CTest)."""
import glob
import json
import os
import shutil
import subprocess
import tempfile
import unittest

EXE = os.environ["KEYDEC_EXE"]
WINE = os.environ["WINE64"]
PREFIX = os.environ["WINEPREFIX"]
DEMO = os.path.join(os.environ["KEYDEC_SOURCE_DIR"], "samples", "demo.512")


def keydec(args, cwd, archive):
    env = dict(os.environ, WINEDEBUG="-all")
    env.pop("KEYDEC_ARCHIVE", None)
    if archive:
        env["KEYDEC_ARCHIVE"] = archive
    run = subprocess.run([WINE, EXE] + args, cwd=cwd, env=env, capture_output=True, timeout=120)
    return run.returncode, run.stdout.decode(), run.stderr.decode()


class WineArchive(unittest.TestCase):
    def test_cyrillic_archive_images_and_protocol(self):
        with tempfile.TemporaryDirectory() as folder:
            os.mkdir(os.path.join(folder, "Ключи"))
            shutil.copy(DEMO, os.path.join(folder, "Ключи", "ключ крана.512"))
            archive = "Z:" + folder.replace("/", "\\") + "\\Архив ключей"
            image = "Ключи\\ключ крана.512"

            status, out, err = keydec(["archive", "add", image], folder, archive)
            self.assertEqual(status, 0, err)
            self.assertTrue(out.startswith(image + ": сохранен как " + archive + "\\01473\\"), out)
            status, out, _ = keydec(["archive", "add", image], folder, archive)
            self.assertIn(": уже сохранен как ", out)
            stored = glob.glob(os.path.join(folder, "Архив ключей", "01473", "*.512"))
            self.assertEqual(len(stored), 1)

            status, _, err = keydec(["archive", "set", "01473", "--crane", "КС-45717 №12"],
                                    folder, archive)
            self.assertEqual(status, 0, err)
            status, out, err = keydec(["archive", "list", "--json"], folder, archive)
            self.assertEqual((status, err), (0, ""))
            rows = json.loads(out)
            self.assertEqual(rows[1][:4], ["", "КС-45717 №12", "01473", "1"])
            # A crane record in the hidden folder, under its lock: one crane with its limiter.
            status, out, err = keydec(["archive", "crane", "Р-12", "--name", "Кран Р-12",
                                       "--attach", "1473", "--history-unknown"], folder, archive)
            self.assertEqual(status, 0, err)
            self.assertIn("01473 с 2000-01-01", out)
            status, out, err = keydec(["archive", "list", "--json"], folder, archive)
            self.assertEqual((status, err), (0, ""))
            self.assertEqual(json.loads(out)[1][:3], ["Р-12", "Кран Р-12", "01473"])

            status, _, err = keydec(["protocol", image, "-o", "Протокол осмотра.htm",
                                     "--crane", "КС-45717 №12", "--crane-group", "A5",
                                     "--mechanism-group", "M5"], folder, archive)
            self.assertEqual(status, 0, err)
            with open(os.path.join(folder, "Протокол осмотра.htm"), encoding="utf-8") as f:
                self.assertIn("КС-45717 №12", f.read())
            # Never over its own input, through whatever name.
            status, _, err = keydec(["protocol", image, "-o", "ключи\\КЛЮЧ КРАНА.512"], folder,
                                    archive)
            self.assertEqual(status, 3, err)
            with open(os.path.join(folder, "Ключи", "ключ крана.512"), "rb") as f, \
                    open(DEMO, "rb") as demo:
                self.assertTrue(f.read() == demo.read())

            status, out, err = keydec(["archive", "add", image], folder, None)
            self.assertEqual(status, 0, err)
            stored = out.split(" как ", 1)[1].strip()
            self.assertRegex(stored, r"^C:\\users\\[^\\]+\\AppData\\Local\\keydec\\archive\\01473\\")
            unix = os.path.join(PREFIX, "drive_c", *stored[3:].split("\\"))
            with open(unix, "rb") as f, open(DEMO, "rb") as demo:
                self.assertTrue(f.read() == demo.read())

    def test_conditions(self):
        with tempfile.TemporaryDirectory() as folder:
            archive = "Z:" + folder.replace("/", "\\") + "\\archive"
            with open(DEMO, "rb") as f:
                demo = f.read()
            with open(os.path.join(folder, "cut.512"), "wb") as f:
                f.write(demo[:100])
            status, _, err = keydec(["archive", "add", "cut.512"], folder, archive)
            self.assertEqual(status, 1, err)
            self.assertIn("cut.512: образ неполный: 100 байт", err)
            for odd in ["abc", "..", "CON", "123456"]:
                status, _, err = keydec(["archive", "set", odd, "--crane", "К"], folder, archive)
                self.assertEqual(status, 2, err)
                self.assertIn("не идентификационный номер ограничителя", err)
            self.assertFalse(os.path.exists(os.path.join(folder, "archive")))

            env = dict(os.environ, WINEDEBUG="-all", KEYDEC_ARCHIVE=archive)
            for i in range(5):
                crane = "Кран %d" % i
                group = "M5" if i % 2 else "M6"
                runs = [subprocess.Popen([WINE, EXE, "archive", "set", "1473"] + extra,
                                         cwd=folder, env=env, stderr=subprocess.PIPE)
                        for extra in (["--crane", crane], ["--mechanism-group", group])]
                for run in runs:
                    _, err = run.communicate(timeout=120)
                    self.assertEqual(run.returncode, 0, err.decode())
                with open(os.path.join(folder, "archive", "01473", "limiter.json"),
                          encoding="utf-8") as f:
                    kept = json.load(f)
                self.assertEqual((kept["crane"], kept["mechanismGroup"]), (crane, group))

            with open(os.path.join(folder, "archive", "01473", "limiter.json"), "w") as f:
                f.write(" " * 5000)
            status, _, err = keydec(["archive", "list"], folder, archive)
            self.assertEqual(status, 0, err)
            self.assertIn("limiter.json: пропущен: файл слишком велик: 5000 байт", err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
