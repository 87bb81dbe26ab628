#!/usr/bin/env python3
"""Drives a test's KWin or GNOME Shell over its private session bus, as a desktop's own tools do.

  desktop_bus.py kwin-shot OUTPUT FILE.ppm        KWin's picture of one output
  desktop_bus.py gnome-shot X Y W H FILE.ppm      GNOME Shell's picture of that area of the layout
  desktop_bus.py gnome-input FIFO                 a remote-desktop session of mutter's: runs each
                                                  line written to FIFO ("keysym 0x61", "move DX DY")
                                                  and prints "done N" after the Nth
  desktop_bus.py gnome-only CONNECTOR             every monitor but that one switched off
  desktop_bus.py gnome-overview-off               the overview the shell opens at start closed

Exit code 0 when it did what was asked; a D-Bus error is one line on stderr and exit code 1.
"""

import os
import subprocess
import sys
import tempfile
import time

import dbus

QIMAGE_RGB32, QIMAGE_ARGB32 = 4, 5


def write_ppm(path, width, height, rgb):
    with open(path + ".part", "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height))
        out.write(rgb)
    os.replace(path + ".part", path)


def kwin_shot(bus, output, path):
    """KWin writes the raw image into a pipe; its rows are 32-bit pixels, B G R A in memory."""
    shots = bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
    read_end, write_end = os.pipe()
    try:
        info = shots.CaptureScreen(output, {"native-resolution": True, "include-cursor": False},
                                   dbus.types.UnixFd(write_end),
                                   dbus_interface="org.kde.KWin.ScreenShot2")
    finally:
        os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        data = pipe.read()
    width, height, stride = int(info["width"]), int(info["height"]), int(info["stride"])
    if info["type"] != "raw" or int(info["format"]) not in (QIMAGE_RGB32, QIMAGE_ARGB32):
        raise RuntimeError("an image of type %s, format %d" % (info["type"], info["format"]))
    if len(data) < stride * height:
        raise RuntimeError("%d bytes for %dx%d" % (len(data), width, height))
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        line = rgb[y * width * 3:(y + 1) * width * 3]
        line[0::3], line[1::3], line[2::3] = row[2::4], row[1::4], row[0::4]
        rgb[y * width * 3:(y + 1) * width * 3] = line
    write_ppm(path, width, height, bytes(rgb))


def gnome_shot(bus, x, y, width, height, path):
    """GNOME Shell takes pictures for the screenshot tool only: the helper holds its bus name."""
    bus.request_name("org.gnome.Screenshot")
    shots = bus.get_object("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot")
    with tempfile.TemporaryDirectory(dir=os.path.dirname(os.path.abspath(path))) as folder:
        png = os.path.join(folder, "shot.png")
        done, _ = shots.ScreenshotArea(x, y, width, height, False, png,
                                       dbus_interface="org.gnome.Shell.Screenshot")
        if not done:
            raise RuntimeError("no picture of %dx%d at %d,%d" % (width, height, x, y))
        subprocess.run(["convert", png, "-depth", "8", "ppm:" + path + ".part"], check=True)
    os.replace(path + ".part", path)


def gnome_input(bus, fifo):
    service = "org.gnome.Mutter.RemoteDesktop"
    desktop = bus.get_object(service, "/org/gnome/Mutter/RemoteDesktop")
    path = desktop.CreateSession(dbus_interface=service)
    session = dbus.Interface(bus.get_object(service, path), service + ".Session")
    session.Start()
    count = 0
    # The session and its devices last as long as this connection: until the writer closes.
    with open(fifo, "r", encoding="ascii") as commands:
        for line in commands:
            words = line.split()
            if words[0] == "keysym":
                for pressed in (True, False):
                    session.NotifyKeyboardKeysym(dbus.UInt32(int(words[1], 0)), pressed)
            elif words[0] == "move":
                session.NotifyPointerMotionRelative(float(words[1]), float(words[2]))
            else:
                raise RuntimeError("unknown input: " + line.strip())
            # A call that answers comes after the events: mutter has handled them.
            bus.get_object(service, path).Introspect(
                dbus_interface="org.freedesktop.DBus.Introspectable")
            count += 1
            print("done %d" % count, flush=True)
    session.Stop()


def gnome_only(bus, connector):
    config = dbus.Interface(
        bus.get_object("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig"),
        "org.gnome.Mutter.DisplayConfig")
    serial, monitors, _, _ = config.GetCurrentState()
    for (name, _, _, _), modes, _ in monitors:
        if name == connector:
            mode = next(m[0] for m in modes if m[6].get("is-current"))
            break
    else:
        raise RuntimeError("no monitor " + connector)
    temporary = dbus.UInt32(1)
    config.ApplyMonitorsConfig(serial, temporary,
                               [(0, 0, 1.0, dbus.UInt32(0), True, [(connector, mode, {})])], {})


def gnome_overview_off(bus):
    """The shell opens its overview once it has started; this waits for that and closes it."""
    shell = dbus.Interface(bus.get_object("org.gnome.Shell", "/org/gnome/Shell"),
                           "org.freedesktop.DBus.Properties")

    def active():
        return bool(shell.Get("org.gnome.Shell", "OverviewActive"))

    def wait_for(state):
        deadline = time.monotonic() + 60
        while active() != state:
            if time.monotonic() > deadline:
                raise RuntimeError("the overview is still %s" % ("closed" if state else "open"))
            time.sleep(0.05)

    wait_for(True)
    shell.Set("org.gnome.Shell", "OverviewActive", False)
    wait_for(False)


def main(argv):
    bus = dbus.SessionBus()
    verb, args = argv[1], argv[2:]
    if verb == "kwin-shot" and len(args) == 2:
        kwin_shot(bus, *args)
    elif verb == "gnome-shot" and len(args) == 5:
        gnome_shot(bus, *(int(a) for a in args[:4]), args[4])
    elif verb == "gnome-input" and len(args) == 1:
        gnome_input(bus, args[0])
    elif verb == "gnome-only" and len(args) == 1:
        gnome_only(bus, args[0])
    elif verb == "gnome-overview-off" and not args:
        gnome_overview_off(bus)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (dbus.exceptions.DBusException, RuntimeError, subprocess.CalledProcessError) as error:
        print("desktop_bus: %s" % error, file=sys.stderr)
        sys.exit(1)
