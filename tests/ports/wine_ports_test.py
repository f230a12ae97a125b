#!/usr/bin/env python3
"""keydec.exe ports and read --port auto under Wine: the ports come from the registry's
serial-port map, as Windows' serial drivers fill it, each a pseudo-terminal of keydec-sim linked
into the run's prefix; a port that is not there names those that are; the search reads the key
from the port the device answers on, passing over a port that keeps sending and an echo. (Wine lets two programs open one port, so the cause for a
port held by another program is left to PortAdviceWin32Test.)

Environment: KEYDEC_EXE, KEYDEC_SIM, WINE64, WINEPREFIX (set by CTest)."""
import os
import pty
import select
import signal
import subprocess
import tempfile
import threading
import tty
import unittest

EXE = os.environ["KEYDEC_EXE"]
SIM = os.environ["KEYDEC_SIM"]
WINE = os.environ["WINE64"]
PREFIX = os.environ["WINEPREFIX"]
MAP = r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM"


def device_key(w):
    image = bytearray(((i * 7) ^ (i >> 5)) & 0xFF for i in range(65536))
    image[0:2] = b"\xaa\x55"
    image[37:39] = w.to_bytes(2, "little")
    return bytes(image)


def wine(args, cwd=None, timeout=120):
    run = subprocess.run([WINE] + args, cwd=cwd, capture_output=True, timeout=timeout,
                         env=dict(os.environ, WINEDEBUG="-all"))
    return run.returncode, run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace")


class Port:
    """COM`number` in the serial-port map, keydec-sim with `image` behind it."""

    def __init__(self, folder, number, image, args):
        self.number = number
        path = os.path.join(folder, "device%d.512" % number)
        with open(path, "wb") as f:
            f.write(image)
        link = os.path.join(PREFIX, "dosdevices", "com%d" % number)
        self.sim = subprocess.Popen([SIM, path, "--link", link] + args,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        if not self.sim.stdout.readline():
            raise RuntimeError("keydec-sim did not come up")
        self.value = r"\Device\Serial%d" % (number - 1)
        wine(["reg", "add", MAP, "/v", self.value, "/d", "COM%d" % number, "/f"])

    def close(self):
        wine(["reg", "delete", MAP, "/v", self.value, "/f"])
        self.sim.send_signal(signal.SIGTERM)
        self.sim.wait(10)
        self.sim.stdout.close()


class FarEnd:
    """COM`number` in the serial-port map, a pseudo-terminal with something that is not the
    device behind it: an echo of what it hears, or 0x01 sent about once a millisecond."""

    def __init__(self, number, kind):
        self.number = number
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        self.link = os.path.join(PREFIX, "dosdevices", "com%d" % number)
        if os.path.lexists(self.link):
            os.unlink(self.link)
        os.symlink(os.ttyname(self.slave), self.link)
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, args=(kind,))
        self.thread.start()
        self.value = r"\Device\Serial%d" % (number - 1)
        wine(["reg", "add", MAP, "/v", self.value, "/d", "COM%d" % number, "/f"])

    def run(self, kind):
        while not self.stop.is_set():
            heard, _, _ = select.select([self.master], [], [], 0.001)
            try:
                if heard:
                    data = os.read(self.master, 256)
                    if kind == "echo":
                        os.write(self.master, data)
                elif kind == "stream":
                    os.write(self.master, b"\x01")
            except OSError:
                pass

    def close(self):
        wine(["reg", "delete", MAP, "/v", self.value, "/f"])
        self.stop.set()
        self.thread.join()
        os.unlink(self.link)
        os.close(self.master)
        os.close(self.slave)


class WinePorts(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.ports = []
        # The machine's own ports stay out of the search (Wine maps /dev/ttyS0 as COM1).
        _, out, _ = wine(["reg", "query", MAP])
        self.saved = [line.split() for line in out.splitlines() if "REG_SZ" in line]
        for name, _, _ in self.saved:
            wine(["reg", "delete", MAP, "/v", name, "/f"])

    def tearDown(self):
        for port in self.ports:
            port.close()
        for name, _, value in self.saved:
            wine(["reg", "add", MAP, "/v", name, "/d", value, "/f"])
        self.folder.cleanup()

    def keydec(self, args):
        """keydec.exe in the test's folder, once every port of the test is in the map: a value
        written by `reg add` has been seen missing there when the machine was loaded."""
        _, out, _ = wine(["reg", "query", MAP])
        present = {line.split()[0] for line in out.splitlines() if "REG_SZ" in line}
        for port in self.ports:
            if port.value not in present:
                wine(["reg", "add", MAP, "/v", port.value, "/d", "COM%d" % port.number, "/f"])
        return wine([EXE] + args, cwd=self.folder.name)

    def port(self, number, image, args=()):
        self.ports.append(Port(self.folder.name, number, image, ["--verbose"] + list(args)))
        return self.ports[-1]

    def test_the_map_is_listed_and_a_missing_port_names_the_others(self):
        self.port(41, device_key(5), ["--no-pace"])
        self.port(43, device_key(5), ["--no-pace"])
        status, out, err = self.keydec(["ports"])
        self.assertEqual(status, 0, err)
        lines = [line for line in out.splitlines() if not line.startswith("    ")]
        self.assertEqual(lines, ["COM41: встроенный порт; можно открыть; свободен",
                                 "COM43: встроенный порт; можно открыть; свободен"])
        self.assertIn("или задайте: set KEYDEC_COM1=COM41", out)

        status, _, err = self.keydec(["read", "--port", "COM42", "-o", "k.512"])
        self.assertEqual(status, 4)
        self.assertIn("Порт COM42 не найден !\nЕсть порты: COM41, COM43.\n", err)

    def test_auto_reads_from_the_port_the_device_answers_on(self):
        self.port(44, device_key(312), ["--silent", "--no-pace"])
        device = device_key(312)
        self.port(45, device, ["--no-pace"])
        status, _, err = self.keydec(["read", "--port", "auto", "-o", "ключ.512"])
        self.assertEqual(status, 0, err)
        self.assertIn("УСИ найден на порту COM45\n", err)
        with open(os.path.join(self.folder.name, "ключ.512"), "rb") as f:
            image = f.read()
        self.assertTrue(image == device[:30 * 128] + bytes(65536 - 30 * 128))

        for port in self.ports:
            port.close()
        self.ports = []
        status, _, err = self.keydec(["read", "--port", "auto", "-o", "k.512"])
        self.assertEqual(status, 4)
        self.assertIn("Нет связи с УСИ !\nПоследовательных портов в системе нет.\n", err)

    def test_auto_passes_over_a_stream_and_an_echo(self):
        self.ports.append(FarEnd(44, "stream"))
        self.ports.append(FarEnd(45, "echo"))
        device = device_key(5)
        self.port(46, device, ["--no-pace"])
        status, _, err = self.keydec(["read", "--port", "auto", "-o", "k.512"])
        self.assertEqual(status, 0, err)
        self.assertIn("Пропущен порт COM44 (шлёт данные без остановки)\n"
                      "Пропущен порт COM45 (ответил одним байтом, но не 0x01)\n"
                      "УСИ найден на порту COM46\n", err)
        with open(os.path.join(self.folder.name, "k.512"), "rb") as f:
            self.assertEqual(f.read(128), device[:128])

        self.ports.pop().close()
        status, _, err = self.keydec(["read", "--port", "auto", "-o", "k.512"])
        self.assertEqual(status, 4)
        self.assertIn("Ключ не вставлен в УСИ !\nВозможно, УСИ без ключа на порту COM45: ", err)
        self.assertIn("\nОпрошены порты: COM45.\nПропущены: COM44 (шлёт данные без остановки).\n",
                      err)


if __name__ == "__main__":
    unittest.main(verbosity=2)
