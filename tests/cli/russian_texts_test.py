#!/usr/bin/env python3
"""Under a Russian locale every help of keydec, keydec-gui and keydec-sim and the messages a user meets
most are Russian: no Latin word is left outside command names, options, file names and
placeholders. Under another locale the same help is English (the manual page's language).

Environment: KEYDEC_CLI, KEYDEC_GUI (may be empty), KEYDEC_SIM, KEYDEC_SOURCE_DIR."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.environ["KEYDEC_SOURCE_DIR"], "tests", "support"))
import russian_texts  # noqa: E402

CLI = os.environ["KEYDEC_CLI"]
GUI = os.environ.get("KEYDEC_GUI", "")
SIM = os.environ["KEYDEC_SIM"]
DEMO = os.path.join(os.environ["KEYDEC_SOURCE_DIR"], "samples", "demo.512")


def run(program, args, locale, cwd):
    env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "LANG"}
    env.update(LC_ALL=locale, LANG=locale)
    done = subprocess.run([program] + args, cwd=cwd, env=env, capture_output=True, timeout=60,
                          stdin=subprocess.DEVNULL)
    return done.stdout.decode() + done.stderr.decode()


class RussianTexts(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.cwd = self.dir.name
        os.environ["KEYDEC_ARCHIVE"] = os.path.join(self.cwd, "archive")

    def tearDown(self):
        self.dir.cleanup()

    def check(self, program, args):
        text = run(program, args, "ru_RU.UTF-8", self.cwd)
        self.assertTrue(text.strip(), args)
        self.assertEqual(russian_texts.foreign_words(text), [], f"{args}:\n{text}")
        return text

    def test_every_help_is_russian(self):
        for args in russian_texts.help_runs():
            with self.subTest(args=args):
                text = self.check(CLI, args)
                self.assertRegex(text, "[а-я]{4}")
        if GUI:
            self.check(GUI, ["--help"])
        for args in (["--help"], [], ["--burst=0", "k.512"], ["--silent", "--stop-at=3", "k.512"]):
            with self.subTest(sim=args):
                self.check(SIM, args)

    def test_the_common_messages_are_russian(self):
        os.mkdir(os.path.join(self.cwd, "папка"))
        for args in russian_texts.error_runs(DEMO, "папка", "нет.512", "/dev/null"):
            with self.subTest(args=args):
                self.check(CLI, args)

    def test_a_failed_write_says_it_in_one_language(self):
        os.mkdir(os.path.join(self.cwd, "папка"))
        text = self.check(CLI, ["export", DEMO, "--table", "events", "--format", "txt", "-o",
                                "папка"])
        self.assertEqual(text, "keydec: папка: отчет не записать (Это папка)\n")

    def test_other_locales_keep_the_english_help(self):
        for locale in ("C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"):
            with self.subTest(locale=locale):
                text = run(CLI, ["export", "--help"], locale, self.cwd)
                self.assertIn("Writes the summary or the event-log table", text)
                self.assertNotRegex(text, "[а-я]")


if __name__ == "__main__":
    unittest.main()
