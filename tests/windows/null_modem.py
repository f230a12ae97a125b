#!/usr/bin/env python3
"""A null-modem cable between two serial ports of a Wine prefix, for the tests of the Windows
serial layer: two pseudo-terminals, linked as PREFIX/dosdevices/comA and comB, whose masters
this script joins. Runs the command, then takes the links away and exits with its status.

usage: null_modem.py PREFIX A B -- COMMAND...
"""
import os
import select
import subprocess
import sys
import threading
import tty


def main():
    prefix, a, b = sys.argv[1:4]
    assert sys.argv[4] == "--"
    command = sys.argv[5:]
    ends = []
    links = []
    for number in (a, b):
        master, slave = os.openpty()
        tty.setraw(slave)  # until the port's own settings come
        link = os.path.join(prefix, "dosdevices", "com" + number)
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(os.ttyname(slave), link)
        ends.append((master, slave))
        links.append(link)
    stop = threading.Event()

    def relay():
        masters = [m for m, _ in ends]
        while not stop.is_set():
            ready, _, _ = select.select(masters, [], [], 0.05)
            for m in ready:
                try:
                    data = os.read(m, 4096)
                except OSError:
                    continue
                other = masters[1] if m == masters[0] else masters[0]
                os.write(other, data)

    thread = threading.Thread(target=relay, daemon=True)
    thread.start()
    try:
        status = subprocess.call(command)
    finally:
        stop.set()
        thread.join()
        for link in links:
            os.unlink(link)
    sys.exit(status)


if __name__ == "__main__":
    main()
