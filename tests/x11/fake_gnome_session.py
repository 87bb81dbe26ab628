#!/usr/bin/python3
"""A stand-in for GNOME's idle monitor and session manager on the session bus that
DBUS_SESSION_BUS_ADDRESS names, driven by the test through org.cirrel.FakeDesktop:

  SetIdle(b)       idle: every idle watch fires; back: every user-active watch fires once
  SetInhibited(b)  what IsInhibited answers for idling (flag 8)
  SetReturnWhenAsked(b)  the user comes back as IsInhibited is asked: every user-active watch
                   fires just before the answer

It prints each watch it is asked for ("AddIdleWatch 1000"), each IsInhibited, and "ready" once it
owns its names.
"""

import sys

from gi.repository import Gio, GLib

MONITOR = "org.gnome.Mutter.IdleMonitor"
MONITOR_PATH = "/org/gnome/Mutter/IdleMonitor/Core"
SESSION = "org.gnome.SessionManager"
SESSION_PATH = "/org/gnome/SessionManager"
CONTROL = "org.cirrel.FakeDesktop"
CONTROL_PATH = "/org/cirrel/FakeDesktop"

XML = f"""<node>
  <interface name="{MONITOR}">
    <method name="AddIdleWatch"><arg type="t" direction="in"/><arg type="u" direction="out"/></method>
    <method name="AddUserActiveWatch"><arg type="u" direction="out"/></method>
    <method name="RemoveWatch"><arg type="u" direction="in"/></method>
    <signal name="WatchFired"><arg type="u"/></signal>
  </interface>
  <interface name="{SESSION}">
    <method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
  </interface>
  <interface name="{CONTROL}">
    <method name="SetIdle"><arg type="b" direction="in"/></method>
    <method name="SetInhibited"><arg type="b" direction="in"/></method>
    <method name="SetReturnWhenAsked"><arg type="b" direction="in"/></method>
  </interface>
</node>"""

state = {"next": 1, "idle_watches": [], "active_watches": [], "inhibited": False,
         "return_when_asked": False}


def say(text):
    print(text, flush=True)


def fire(connection, watch):
    connection.emit_signal(None, MONITOR_PATH, MONITOR, "WatchFired", GLib.Variant("(u)", (watch,)))


def fire_active(connection):
    watches, state["active_watches"] = state["active_watches"], []
    for watch in watches:
        fire(connection, watch)


def on_call(connection, sender, path, interface, method, args, invocation):
    if method == "AddIdleWatch" or method == "AddUserActiveWatch":
        watch = state["next"]
        state["next"] += 1
        if method == "AddIdleWatch":
            state["idle_watches"].append(watch)
            say(f"AddIdleWatch {args[0]}")
        else:
            state["active_watches"].append(watch)
            say("AddUserActiveWatch")
        invocation.return_value(GLib.Variant("(u)", (watch,)))
    elif method == "RemoveWatch":
        for kind in ("idle_watches", "active_watches"):
            if args[0] in state[kind]:
                state[kind].remove(args[0])
        invocation.return_value(None)
    elif method == "IsInhibited":
        say("IsInhibited")
        if state["return_when_asked"]:
            fire_active(connection)
        invocation.return_value(GLib.Variant("(b)", (bool(args[0] & 8) and state["inhibited"],)))
    elif method == "SetIdle":
        if args[0]:
            for watch in state["idle_watches"]:
                fire(connection, watch)
        else:
            fire_active(connection)
        invocation.return_value(None)
    elif method == "SetInhibited":
        state["inhibited"] = args[0]
        invocation.return_value(None)
    elif method == "SetReturnWhenAsked":
        state["return_when_asked"] = args[0]
        invocation.return_value(None)


def main():
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    for path, interfaces in ((MONITOR_PATH, (MONITOR,)), (SESSION_PATH, (SESSION,)),
                             (CONTROL_PATH, (CONTROL,))):
        for name in interfaces:
            connection.register_object(path, node.lookup_interface(name), on_call, None, None)
    for name in (MONITOR, SESSION):
        reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "RequestName",
                                     GLib.Variant("(su)", (name, 4)), None,
                                     Gio.DBusCallFlags.NONE, -1, None)
        if reply.unpack()[0] != 1:
            sys.exit(f"cannot own {name}")
    say("ready")
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
