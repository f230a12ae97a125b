#!/usr/bin/env python3
"""keydec.exe read under Wine against the Linux keydec-sim: the simulator's pseudo-terminal
is linked as a COM port of the run's prefix, so the read goes through Wine's own serial
driver. Every ending of the dialogue gives its message and exit status; a whole key comes out
identical to the device's image; Cyrillic names and the progress bar on a console.

Environment: KEYDEC_EXE, KEYDEC_SIM, WINE64, WINEPREFIX (set by CTest)."""
import concurrent.futures
import os
import pty
import signal
import subprocess
import tempfile
import time
import unittest

EXE = os.environ["KEYDEC_EXE"]
SIM = os.environ["KEYDEC_SIM"]
WINE = os.environ["WINE64"]
PREFIX = os.environ["WINEPREFIX"]


def device_key(w):
    image = bytearray(((i * 31) ^ (i >> 7)) & 0xFF for i in range(65536))
    image[0:2] = b"\xaa\x55"
    image[37:39] = w.to_bytes(2, "little")
    return bytes(image)


def expected(device, blocks):
    return device[: blocks * 128] + bytes(65536 - blocks * 128)


class Sim:
    """keydec-sim serving `image` on a pseudo-terminal linked as COM`number`."""

    def __init__(self, folder, number, image, args):
        path = os.path.join(folder, "device.512")
        with open(path, "wb") as f:
            f.write(image)
        self.link = os.path.join(PREFIX, "dosdevices", "com%d" % number)
        self.log = open(os.path.join(folder, "sim.log"), "w+")
        self.process = subprocess.Popen(
            [SIM, path, "--link", self.link, "--verbose"] + args,
            stdout=subprocess.PIPE, stderr=self.log, text=True)
        if not self.process.stdout.readline():
            raise RuntimeError("keydec-sim did not come up")

    def requests(self):
        self.log.seek(0)
        return sum(1 for line in self.log if line.startswith("request "))

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(10)


def keydec(args, cwd, stderr_on_console=False):
    """Runs keydec.exe to its end: (status, stdout, stderr)."""
    env = dict(os.environ, WINEDEBUG="-all")
    command = [WINE, EXE] + args
    if not stderr_on_console:
        run = subprocess.run(command, cwd=cwd, env=env, capture_output=True, timeout=120)
        return run.returncode, run.stdout.decode(), run.stderr.decode()
    master, slave = pty.openpty()
    process = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=slave)
    os.close(slave)
    err = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:
            break
        if not chunk:
            break
        err += chunk
    out = process.stdout.read()
    process.wait(120)
    os.close(master)
    return process.returncode, out.decode(), err.decode(errors="replace")


SCENARIOS = [
    # name, length word, simulator's fault, message, requests (None: not counted), blocks
    ("success", 312, [], "", 29, 30),
    ("w = 5: one request", 5, [], "", 1, 2),
    ("several bytes answer the probe", 20, ["--probe-extra=4"], "", 2, 3),
    ("no answer", 312, ["--silent"], "Нет связи с УСИ !\n", 0, 0),
    ("probe answered 00", 312, ["--probe-answer=00"], "Ключ не вставлен в УСИ !\n", 0, 0),
    ("no block 0", 312, ["--stop-at=0"], "Ошибка связи с УСИ !\n", 0, 0),
    ("AA 54", 312, ["--bad-signature"], "Ключ не идентифицирован !\n", 0, 0),
    ("w = 4", 4, [], "Неправильная длина данных !\n", 0, 0),
    ("no answer to request 3 of 10", 105, ["--stop-at=3"], "Ошибка связи с УСИ !\n", 3, 0),
    ("129 bytes", 105, ["--long-block=2"], "Ошибка связи с УСИ !\n", 2, 0),
    ("127 bytes", 105, ["--short-block=1"], "Ошибка связи с УСИ !\n", 1, 0),
    ("hang-up mid-read", 105, ["--hangup-at=4"], "Ошибка связи с УСИ !\n", None, 0),
]


def run_scenario(number, scenario):
    name, w, fault, message, requests, blocks = scenario
    device = device_key(w)
    with tempfile.TemporaryDirectory() as folder:
        sim = Sim(folder, number, device, fault + ["--no-pace"])
        try:
            status, _, err = keydec(["read", "--port", "COM%d" % number, "-o", "ключ.512"],
                                    folder)
        finally:
            sim.stop()
        target = os.path.join(folder, "ключ.512")
        image = open(target, "rb").read() if os.path.exists(target) else None
        requests = sim.requests()
        sim.log.close()
        return dict(status=status, err=err, requests=requests, image=image,
                    files=sorted(f for f in os.listdir(folder)
                                 if f not in ("device.512", "sim.log")),
                    device=device, blocks=blocks)


class WineRead(unittest.TestCase):
    def test_every_ending_of_the_dialogue(self):
        # All at once, each on a port of its own: most of them wait out a time-out.
        with concurrent.futures.ThreadPoolExecutor(len(SCENARIOS)) as pool:
            runs = list(pool.map(run_scenario, range(10, 10 + len(SCENARIOS)), SCENARIOS))
        for scenario, run in zip(SCENARIOS, runs):
            name, _, _, message, requests, blocks = scenario
            with self.subTest(name):
                # Only the dialogue's message: Wine's driver refusing to report the modem lines
                # changes nothing for the read, and nothing is said of it.
                self.assertEqual(run["err"], message)
                if requests is not None:
                    self.assertEqual(run["requests"], requests)
                if message:
                    self.assertEqual(run["status"], 4)
                    self.assertEqual(run["files"], [])
                else:
                    self.assertEqual(run["status"], 0)
                    self.assertEqual(run["files"], ["ключ.512"])
                    self.assertTrue(run["image"] == expected(run["device"], blocks))

    def test_a_whole_key_is_read_identical_to_the_image(self):
        run = run_scenario(30, ("whole key", 5455, [], "", 511, 512))
        self.assertEqual(run["status"], 0, run["err"])
        self.assertEqual(run["requests"], 511)
        self.assertTrue(run["image"] == run["device"])

    def test_port_numbers_and_the_progress_bar_on_a_console(self):
        device = device_key(312)
        with tempfile.TemporaryDirectory() as folder:
            sim = Sim(folder, 2, device, ["--no-pace"])
            try:
                status, _, err = keydec(["read", "--port", "2", "-o", "k.512"], folder,
                                        stderr_on_console=True)
            finally:
                sim.stop()
            self.assertEqual(status, 0, err)
            self.assertIn("Считано ...0%", err)
            self.assertIn("Считано ...100%", err)
            with open(os.path.join(folder, "k.512"), "rb") as f:
                self.assertTrue(f.read() == expected(device, 30))

    def test_a_read_right_after_one_cut_off_mid_block(self):
        # keydec.exe ended while the device sends a block, at the line rate: the rest of the
        # block waits in the line when the next read opens the port, and its flush before the
        # probe must leave none of it.
        device = device_key(20)
        with tempfile.TemporaryDirectory() as folder:
            sim = Sim(folder, 31, device, [])
            try:
                for cut in range(4):
                    with self.subTest(cut=cut):
                        before = sim.requests()
                        first = subprocess.Popen(
                            [WINE, EXE, "read", "--port", "COM31", "-o", "a.512"], cwd=folder,
                            env=dict(os.environ, WINEDEBUG="-all"),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                        while sim.requests() < before + 1 + cut % 2:
                            time.sleep(0.005)
                        time.sleep(0.03 + 0.02 * cut)  # well inside the next block
                        first.kill()
                        first.wait(30)
                        time.sleep(0.5)
                        status, _, err = keydec(["read", "--port", "COM31", "-o", "b.512"],
                                                folder)
                        self.assertEqual((status, err), (0, ""))
                        with open(os.path.join(folder, "b.512"), "rb") as f:
                            self.assertTrue(f.read() == expected(device, 3))
            finally:
                sim.stop()

    def test_a_port_that_is_not_there(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "k.512"), "w") as f:
                f.write("older")
            status, _, err = keydec(["read", "--port", "\\\\.\\COM199", "-o", "k.512"], folder)
            self.assertEqual(status, 4)
            # The component's box, in Russian as every text of the Windows build.
            component = err.find("Ошибка COM-порта: Не удается открыть COM-порт\n")
            ours = err.find("Не могу открыть выбранный порт !\n")
            self.assertNotEqual(component, -1, err)
            self.assertGreater(ours, component, err)
            with open(os.path.join(folder, "k.512")) as f:
                self.assertEqual(f.read(), "older")

    def test_bad_port_names(self):
        with tempfile.TemporaryDirectory() as folder:
            for port in ("4", "COM", "COM1x", "LPT1"):
                with self.subTest(port):
                    status, _, _ = keydec(["read", "--port", port, "-o", "k.512"], folder)
                    self.assertEqual(status, 2)
            self.assertEqual(os.listdir(folder), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
