#!/usr/bin/env python3
"""with_sim.py --linux|--wine SIM IMAGE LINK -- COMMAND...: runs COMMAND while keydec-sim serves
IMAGE (at full speed) on a pseudo-terminal linked as LINK, then stops the simulator. COMMAND
gets KEYDEC_SIM_IMAGE=IMAGE, so a test knows what the device holds. On Linux,
KEYDEC_COM2=LINK makes the device that of "COM 2"; under Wine, LINK is the prefix's
dosdevices/com2, and IMAGE is named as Wine's drive Z: has it."""
import os
import signal
import subprocess
import sys


def main():
    system, args = sys.argv[1], sys.argv[2:]
    sep = args.index("--")
    sim, image, link = args[:sep]
    command = args[sep + 1:]
    device = subprocess.Popen([sim, image, "--link", link, "--no-pace"],
                              stdout=subprocess.PIPE, text=True)
    try:
        if not device.stdout.readline():
            print("with_sim.py: keydec-sim did not come up", file=sys.stderr)
            return 1
        env = dict(os.environ)
        if system == "--wine":
            env["KEYDEC_SIM_IMAGE"] = "Z:" + os.path.abspath(image).replace("/", "\\")
        else:
            env["KEYDEC_SIM_IMAGE"] = image
            env["KEYDEC_COM2"] = link
        return subprocess.call(command, env=env)
    finally:
        device.send_signal(signal.SIGTERM)
        device.wait(10)


if __name__ == "__main__":
    sys.exit(main())
