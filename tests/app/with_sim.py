#!/usr/bin/env python3
"""with_sim.py [--name-com2] SIM IMAGE LINK -- COMMAND...: runs COMMAND while keydec-sim serves
IMAGE (at full speed) on a pseudo-terminal linked as LINK, then stops the simulator. COMMAND
gets KEYDEC_SIM_IMAGE=IMAGE, so a test knows what the device holds. With --name-com2 (Linux),
KEYDEC_COM2=LINK makes it the device of "COM 2"; under Wine, LINK is the prefix's
dosdevices/com2 instead."""
import os
import signal
import subprocess
import sys


def main():
    args = sys.argv[1:]
    name_com2 = args[0] == "--name-com2"
    if name_com2:
        args = args[1:]
    sep = args.index("--")
    sim, image, link = args[:sep]
    command = args[sep + 1:]
    device = subprocess.Popen([sim, image, "--link", link, "--no-pace"],
                              stdout=subprocess.PIPE, text=True)
    try:
        if not device.stdout.readline():
            print("with_sim.py: keydec-sim did not come up", file=sys.stderr)
            return 1
        env = dict(os.environ, KEYDEC_SIM_IMAGE=image)
        if name_com2:
            env["KEYDEC_COM2"] = link
        return subprocess.call(command, env=env)
    finally:
        device.send_signal(signal.SIGTERM)
        device.wait(10)


if __name__ == "__main__":
    sys.exit(main())
