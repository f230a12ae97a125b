#!/usr/bin/env python3
"""The commands README.md and docs/*.md show still work: every line of their ```sh blocks
(and every "$ command" line of their other blocks) runs as shown, in order, one shell per
page, against the built programs and the demo key, and ends with status 0. A line that needs
what a test run has not (a device, a window, a build of its own, root) is left out by the
table NOT_RUN below, which names the reason; an entry that no line needs any more fails too.
Every link and picture of the pages and of HACKING.md leads to a file, and to a heading there.

Each page runs in a folder of its own that holds samples/demo.512 and the build's programs
where the pages name them (build/src/cli/keydec, ...), with them first on PATH as well (as
the installed package has them); "/tmp/" in a command means a folder of that run's own, and
the archive is the run's own unless the page sets KEYDEC_ARCHIVE itself. Run as root,
Chromium gets --no-sandbox, without which it refuses to start.

Environment: KEYDEC_CLI, KEYDEC_SIM, KEYDEC_MAKE_DEMO, KEYDEC_SOURCE_DIR."""
import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ["KEYDEC_SOURCE_DIR"]
PROGRAMS = {  # where the pages name them -> the build's
    "build/src/cli/keydec": os.environ["KEYDEC_CLI"],
    "build/src/sim/keydec-sim": os.environ["KEYDEC_SIM"],
    "build/samples/make-demo-key": os.environ["KEYDEC_MAKE_DEMO"],
}

# (pattern, scope, reason): a line matching the pattern is not run; with scope "block" the
# whole block it stands in is not run.
NOT_RUN = [
    (r"^\./(run|test)\.sh\b", "line", "builds and installs; this test runs inside that build"),
    (r"^scripts/make-deb\.sh\b", "line", "builds the Debian package (PackageCheck does)"),
    (r"^sudo\b", "line", "installs on this machine, as root"),
    (r"\bkeydec-gui\b", "line", "opens the windows and waits for the user (the gui tests)"),
    (r"^scripts/windows\.sh\b|^docs/screens-windows\.sh\b", "block",
     "the Windows build under Wine, minutes long (./test.sh runs it)"),
    (r"build-win64", "block", "needs the Windows build and its Wine prefix"),
]


def pages():
    return [os.path.join(SOURCE, "README.md")] + sorted(
        glob.glob(os.path.join(SOURCE, "docs", "*.md")))


def blocks(text):
    """The fenced blocks of a page: (language, [(line number, command)]), a command being a
    line with its continuation lines (ending in a backslash) joined."""
    found, lines = [], text.split("\n")
    k = 0
    while k < len(lines):
        fence = re.match(r"^```(\w*)\s*$", lines[k])
        k += 1
        if not fence:
            continue
        language, commands, pending = fence.group(1), [], None
        while k < len(lines) and not lines[k].startswith("```"):
            line, number = lines[k], k + 1
            k += 1
            if pending:
                pending = (pending[0], pending[1] + "\n" + line)
            elif language != "sh":
                if not line.startswith("$ "):
                    continue
                pending = (number, line[2:])
            elif line.strip() and not line.lstrip().startswith("#"):
                pending = (number, line)
            if pending and not pending[1].endswith("\\"):
                commands.append(pending)
                pending = None
        k += 1
        found.append((language, commands))
    return found


def reason_not_run(command, scope):
    for pattern, where, reason in NOT_RUN:
        if where == scope and re.search(pattern, command.lstrip(), re.M):
            return pattern, reason
    return None


def script(page, work):
    """The page as one bash script, each command checked on its own, and what was left out:
    [(line, command, reason)]; the patterns of NOT_RUN it used go into `used`."""
    name = os.path.relpath(page, SOURCE)
    with open(page, encoding="utf-8") as f:
        found = blocks(f.read())
    body = ["trap 'kill $(jobs -p) 2>/dev/null; wait' EXIT"]
    left_out, used, run = [], set(), 0
    for _, commands in found:
        whole = next(filter(None, (reason_not_run(c, "block") for _, c in commands)), None)
        for number, command in commands:
            why = whole or reason_not_run(command, "line")
            if why:
                used.add(why[0])
                left_out.append((number, command, why[1]))
                continue
            run += 1
            command = command.replace("/tmp/", work + "/tmp/")
            if os.geteuid() == 0:  # Chromium refuses root without it
                command = re.sub(r"^chromium\b", "chromium --no-sandbox", command)
            shown = command.replace("'", "'\\''").replace("\n", " ")
            body.append("{ " + command + "\n}")
            body.append(f"rc=$?; if [ $rc -ne 0 ]; then echo '{name}:{number}: status '$rc': "
                        f"{shown}' >&2; exit 1; fi")
            link = re.search(r"--link\s+(\S+).*&\s*(#.*)?$", command)
            if link:  # the simulator makes its link a moment after it starts
                body.append(f"for i in $(seq 200); do [ -e {link.group(1)} ] && break; "
                            "sleep 0.05; done")
    return "\n".join(body) + "\n", left_out, used, run


def folder(work):
    os.makedirs(os.path.join(work, "tmp"))
    os.makedirs(os.path.join(work, "samples"))
    shutil.copy(os.path.join(SOURCE, "samples", "demo.512"), os.path.join(work, "samples"))
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    for where, program in PROGRAMS.items():
        os.makedirs(os.path.join(work, os.path.dirname(where)), exist_ok=True)
        os.symlink(program, os.path.join(work, where))
        os.symlink(program, os.path.join(bin_dir, os.path.basename(where)))
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"],
               KEYDEC_ARCHIVE=os.path.join(work, "archive"),
               XDG_DATA_HOME=os.path.join(work, "data"), HOME=work)
    return env


class DocsCommands(unittest.TestCase):
    def test_every_command_shown_runs(self):
        used_all, run_all = set(), {}
        for page in pages():
            name = os.path.relpath(page, SOURCE)
            with self.subTest(page=name), tempfile.TemporaryDirectory() as work:
                env = folder(work)
                text, left_out, used, run = script(page, work)
                used_all |= used
                run_all[name] = run
                for number, command, reason in left_out:
                    print(f"{name}:{number}: not run ({reason}): {command}")
                done = subprocess.run(["bash", "-c", text], cwd=work, env=env,
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
                self.assertEqual(done.returncode, 0,
                                 done.stderr.decode(errors="replace")[-4000:])
        self.assertGreater(run_all.get("README.md", 0), 0, "no command found in README.md")
        self.assertEqual({p for p, _, _ in NOT_RUN} - used_all, set(),
                         "NOT_RUN entries that no line of the pages needs")


def anchor(heading):
    """The anchor a Markdown heading gets, as GitHub makes it."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def anchors(path):
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"^```.*?^```", "", f.read(), flags=re.M | re.S)
    return {anchor(h) for h in re.findall(r"^#+ (.*)$", text, re.M)}


class DocsLinks(unittest.TestCase):
    def test_every_link_between_the_pages_leads_somewhere(self):
        for page in pages() + [os.path.join(SOURCE, "HACKING.md")]:
            with open(page, encoding="utf-8") as f:
                text = re.sub(r"^```.*?^```", "", f.read(), flags=re.M | re.S)
            for target in re.findall(r"\]\(([^)\s]+)\)", text):
                if re.match(r"\w+:", target):
                    continue
                path, _, fragment = target.partition("#")
                path = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path \
                    else page
                with self.subTest(page=os.path.relpath(page, SOURCE), link=target):
                    self.assertTrue(os.path.exists(path))
                    if fragment:
                        self.assertIn(fragment, anchors(path))


class Blocks(unittest.TestCase):
    def test_commands_are_taken_as_a_shell_reads_them(self):
        text = ("```sh\n# a comment\nkeydec a \\\n    --b   # c\n\nkeydec d &\n```\n"
                "```\n$ keydec ports\nan output line\n```\n```bat\nmsiexec /i x\n```\n")
        self.assertEqual(blocks(text), [
            ("sh", [(3, "keydec a \\\n    --b   # c"), (6, "keydec d &")]),
            ("", [(9, "keydec ports")]),
            ("bat", [])])

    def test_anchors_are_those_github_makes(self):
        self.assertEqual(anchor('Finding the device: `--port auto` and "Поиск УСИ"'),
                         "finding-the-device---port-auto-and-поиск-уси")
        self.assertEqual(anchor("Cranes and their whole life"), "cranes-and-their-whole-life")


if __name__ == "__main__":
    unittest.main()
