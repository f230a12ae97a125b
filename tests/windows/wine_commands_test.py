#!/usr/bin/env python3
"""keydec.exe summary, events and export under Wine, with Cyrillic names for the image, the
reports and the folder they are in: every output is byte for byte what the Linux keydec makes
from the same image with the same arguments, under the Russian locale on both sides (so the
decimal separator comes from the Windows regional settings too) and in the system's time zone;
a file that is not there is refused with the Russian message.

Environment: KEYDEC_EXE, KEYDEC_HOST_KEYDEC, KEYDEC_SOURCE_DIR, WINE64, WINEPREFIX."""
import os
import shutil
import subprocess
import tempfile
import sys
import unittest

sys.path.insert(0, os.path.join(os.environ["KEYDEC_SOURCE_DIR"], "tests", "support"))
import russian_texts  # noqa: E402

EXE = os.environ["KEYDEC_EXE"]
HOST = os.environ["KEYDEC_HOST_KEYDEC"]
WINE = os.environ["WINE64"]
DEMO = os.path.join(os.environ["KEYDEC_SOURCE_DIR"], "samples", "demo.512")
RUSSIAN = {"LC_ALL": "ru_RU.UTF-8", "LANG": "ru_RU.UTF-8"}

CRANE = ["--crane", "КС-45717 № 123", "--signature", "Иванов И. И."]
# Arguments after the image; for an export, the report's name comes last.
CASES = [
    ("summary", ["summary"]),
    ("summary --json", ["summary", "--json"] + CRANE),
    ("events", ["events"]),
    ("events --json", ["events", "--json"]),
    ("summary txt", ["export", "--table", "summary", "--format", "txt"] + CRANE + ["-o", "Сводка.txt"]),
    ("summary xls", ["export", "--table", "summary", "--format", "xls", "-o", "Отчет.xls"]),
    ("summary htm", ["export", "--table", "summary", "--format", "htm"] + CRANE + ["-o", "Отчет крана.htm"]),
    ("events doc", ["export", "--table", "events", "--format", "doc", "-o", "Журнал.doc"]),
    ("events xls", ["export", "--table", "events", "--format", "xls", "-o", "Журнал событий.xls"]),
]


def run(command, cwd, locale=None):
    # Both sides in the system's time zone: Wine takes today's date from it and not from TZ,
    # so with another TZ the summary's "Дата" differs for part of every day.
    env = dict(os.environ, WINEDEBUG="-all", **(locale or RUSSIAN))
    env.pop("TZ", None)
    done = subprocess.run(command, cwd=cwd, env=env, capture_output=True, timeout=120)
    return done.returncode, done.stdout, done.stderr.decode(errors="replace")


class WineCommands(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.folders = {}
        for side in ("windows", "linux"):
            folder = os.path.join(self.root, side, "Ключи крана")
            os.makedirs(folder)
            shutil.copy(DEMO, os.path.join(folder, "ключ.512"))
            self.folders[side] = folder

    def tearDown(self):
        shutil.rmtree(self.root)

    def test_every_output_is_the_linux_builds(self):
        for name, args in CASES:
            with self.subTest(name):
                windows = run([WINE, EXE, args[0], "ключ.512"] + args[1:], self.folders["windows"])
                linux = run([HOST, args[0], "ключ.512"] + args[1:], self.folders["linux"])
                self.assertEqual(windows[0], 0, windows[2])
                self.assertEqual(windows[2], "")
                self.assertEqual(linux[0], 0, linux[2])
                self.assertTrue(windows[1] == linux[1], "standard output differs")
                if args[0] == "export":
                    report = args[-1]
                    with open(os.path.join(self.folders["windows"], report), "rb") as f:
                        made = f.read()
                    with open(os.path.join(self.folders["linux"], report), "rb") as f:
                        self.assertTrue(made == f.read(), report + " differs")

    def test_the_russian_decimal_separator(self):
        status, out, err = run([WINE, EXE, "summary", "ключ.512"], self.folders["windows"])
        self.assertEqual(status, 0, err)
        self.assertIn("545,46", out.decode())
        self.assertNotIn("545.46", out.decode())

    def test_an_image_that_is_not_there(self):
        status, out, err = run([WINE, EXE, "summary", "нет.512"], self.folders["windows"])
        self.assertEqual(status, 2)
        self.assertEqual(out, b"")
        self.assertTrue(err.startswith("keydec: нет.512: Файл не удается открыть !"), err)

    def russian(self, args, env=None):
        status, out, err = run([WINE, EXE] + args, self.folders["windows"], env)
        text = out.decode(errors="replace") + err
        self.assertEqual(russian_texts.foreign_words(text), [], f"{args}:\n{text}")
        return text

    def test_every_help_and_the_common_messages_are_russian(self):
        os.mkdir(os.path.join(self.folders["windows"], "папка"))
        for args in russian_texts.help_runs():
            with self.subTest(args=args):
                self.assertRegex(self.russian(args), "[а-я]{4}")
        for args in russian_texts.error_runs("ключ.512", "папка", "нет.512", "\\\\.\\COM199"):
            with self.subTest(args=args):
                self.russian(args)

    def test_the_help_speaks_of_windows_whatever_the_locale(self):
        # The Windows build is Russian for every user, whatever the locale Wine is started in.
        for locale in ("ru_RU.UTF-8", "C.UTF-8"):
            with self.subTest(locale=locale):
                text = self.russian(["read", "--help"], {"LC_ALL": locale, "LANG": locale})
                self.assertIn("COM7", text)
                self.assertIn("\\\\.\\COM12", text)
                self.assertNotIn("KEYDEC_COM", text)
                self.assertNotIn("/dev/", text)
        text = self.russian(["archive", "--help"])
        self.assertIn("%LOCALAPPDATA%\\keydec\\archive", text)
        self.assertNotIn("XDG", text)

    def test_a_failed_write_says_it_in_one_language(self):
        os.mkdir(os.path.join(self.folders["windows"], "папка"))
        text = self.russian(["export", "ключ.512", "--table", "events", "--format", "txt", "-o",
                             "папка"])
        self.assertEqual(text, "keydec: папка: отчет не записать (Это папка)\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
