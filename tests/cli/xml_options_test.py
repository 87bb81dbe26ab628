#!/usr/bin/env python3
"""The X daemon's option file: well-formed, its defaults are the saver's first-use settings, its
command makes the panel alone decide (stored settings play no part), and every command-line option
it can produce is accepted by cirrel and changes the rain exactly as the same value stored in
settings.reg (or, for the frame delay, CONTROL.INI) does."""

import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

CIRREL, XML = sys.argv[1], sys.argv[2]
CELL_SIZES = [8, 12, 16, 24, 36, 48, 72, 90]
DEFAULT_INTERVAL = 30  # the timer interval without CONTROL.INI

# What the saver stores when nothing else is said: the first-use settings.
FIRST_USE = {
    "FirstUse": 0, "Speed": 1, "Tracers": 4, "Erasers": 3, "Density": 7, "Scrolling": 5,
    "Shocks": 0, "CustomSubtle": 9, "CustomOften": 3, "CellSize": 3, "FontBold": 1,
    "FontMirror": 1, "FontFlash": 1, "TextA1": 1, "TextA2": 1, "TextA3": 1, "TextA4": 0,
    "TextA5": 1, "TextA6": 1, "TextA7": 0, "Idle": 1,
    "CustomText": "CIRREL", "FontName": "Courier New",
}
# Stored settings unlike the first-use ones in every value that shows in the rain.
HOSTILE = {
    "FirstUse": 0, "Speed": 0, "Tracers": 1, "Erasers": 5, "Density": 2, "Scrolling": 9,
    "Shocks": 9, "CustomSubtle": 0, "CustomOften": 9, "CellSize": 1, "FontBold": 0,
    "FontMirror": 0, "FontFlash": 0, "TextA1": 0, "TextA2": 1, "TextA3": 0, "TextA4": 1,
    "TextA5": 0, "TextA6": 0, "TextA7": 1, "Idle": 0,
    "CustomText": "@@@@", "FontName": "Liberation Serif",
    "GlyphSet": 3, "RainColour": 0x123456,
}
HOSTILE_INTERVAL = 70

NUMBERS = {"--tracers": "Tracers", "--erasers": "Erasers", "--density": "Density",
           "--scrolling": "Scrolling", "--shocks": "Shocks", "--custom-often": "CustomOften",
           "--custom-subtle": "CustomSubtle", "--speed": "Speed"}
TEXTS = {"--custom-text": "CustomText", "--font": "FontName"}
GLYPH_SETS = ["font", "katakana", "binary", "hex"]
FLAGS = {"bold": "FontBold", "mirror": "FontMirror", "digits": "TextA1", "capitals": "TextA2",
         "small-letters": "TextA3", "control-codes": "TextA4", "symbols": "TextA5",
         "high-codes": "TextA6", "custom": "TextA7"}
# A text for each text field, with what makes it show in the rain.
TEXT_SAMPLES = {"--custom-text": ["Zz 9#", "--custom", "--custom-often", "9"],
                "--font": ["Liberation Sans"]}


def stored_equivalent(args):
    """The stored values and the CONTROL.INI interval that the arguments stand for."""
    values, interval = {}, None
    i = 0
    while i < len(args):
        arg = args[i]
        if arg in NUMBERS:
            values[NUMBERS[arg]] = int(args[i + 1])
            i += 2
        elif arg in TEXTS:
            values[TEXTS[arg]] = args[i + 1]
            i += 2
        elif arg == "--glyphs":
            values["GlyphSet"] = GLYPH_SETS.index(args[i + 1])
            i += 2
        elif arg == "--colour":
            values["RainColour"] = int(args[i + 1], 16)
            i += 2
        elif arg == "--interval":
            interval = int(args[i + 1])
            i += 2
        elif arg == "--cell-size":
            values["CellSize"] = CELL_SIZES.index(int(args[i + 1]))
            i += 2
        elif arg.startswith("--no-") and arg[5:] in FLAGS:
            values[FLAGS[arg[5:]]] = 0
            i += 1
        elif arg[2:] in FLAGS:
            values[FLAGS[arg[2:]]] = 1
            i += 1
        else:
            raise AssertionError("the option file produces an option this test does not know: " + arg)
    return values, interval


def run(config_dir, args):
    """The rain's state after 40 ticks and the bytes of a 6-tick recording."""
    env = dict(os.environ, CIRREL_CONFIG_DIR=config_dir)
    common = ["--seed", "9"] + args
    dump = subprocess.run([CIRREL, "--dump-grid", "--ticks", "40", "--size", "400x300"] + common,
                          env=env, capture_output=True, text=True)
    if dump.returncode != 0:
        raise AssertionError("cirrel refused %s: %s" % (args, dump.stderr.strip()))
    with tempfile.TemporaryDirectory() as out:
        gif = os.path.join(out, "rain.gif")
        record = subprocess.run([CIRREL, "--record", gif, "--ticks", "6", "--size", "160x120"] +
                                common, env=env, capture_output=True, text=True)
        if record.returncode != 0:
            raise AssertionError("cirrel refused %s: %s" % (args, record.stderr.strip()))
        with open(gif, "rb") as f:
            return dump.stdout, f.read()


def write_settings(config_dir, values, interval=None):
    lines = ["REGEDIT4", "", "[HKEY_CURRENT_USER\\Software\\Cirrel200]"]
    for name, value in values.items():
        if isinstance(value, str):
            lines.append('"%s"="%s"' % (name, value))
        else:
            lines.append('"%s"=dword:%08x' % (name, value & 0xFFFFFFFF))
    with open(os.path.join(config_dir, "settings.reg"), "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
    if interval is not None:
        with open(os.path.join(config_dir, "CONTROL.INI"), "w") as f:
            f.write("[Screen Saver.Cirrel]\nSpeed=%d\n" % interval)


def produced_arguments(root):
    """Every argument list the panel can put on the command line, besides the command itself."""
    produced = []
    for number in root.iter("number"):
        low, high, default = (int(number.get(k)) for k in ("low", "high", "default"))
        arg = number.get("arg")
        option = arg.split()[0]
        first_use = DEFAULT_INTERVAL if option == "--interval" else FIRST_USE[NUMBERS[option]]
        assert first_use == default, "default of %s is the first-use value" % option
        for value in sorted({low, (low + high) // 2, high}):
            produced.append(arg.replace("%", str(value)).split())
    for boolean in root.iter("boolean"):
        set_arg, unset_arg = boolean.get("arg-set"), boolean.get("arg-unset")
        assert bool(set_arg) != bool(unset_arg), boolean.get("id")
        flag = (set_arg or unset_arg).replace("--no-", "--")[2:]
        assert FIRST_USE[FLAGS[flag]] == (1 if unset_arg else 0), "default of " + flag
        produced.append((set_arg or unset_arg).split())
    for select in root.iter("select"):
        defaults = [o for o in select.iter("option") if o.get("arg-set") is None]
        assert len(defaults) == 1, "one option of a select is the default"
        for option in select.iter("option"):
            if option.get("arg-set"):
                produced.append(option.get("arg-set").split())
    for string in root.iter("string"):
        option = string.get("arg").split()[0]
        assert string.get("arg") == option + " %", option
        produced.append([option] + TEXT_SAMPLES[option])
    return produced


def main():
    root = ET.parse(XML).getroot()  # raises on a file that is not well-formed
    assert root.tag == "screensaver" and root.get("name") == "cirrel"
    command = " ".join(c.get("arg") for c in root.iter("command")).split()
    assert command[0] == "--root", "the daemon's window comes first"
    command = command[1:]  # the runs below draw on no window
    produced = produced_arguments(root)
    assert len(produced) > 30
    # A control for every stored setting the rain shows: all but the flags it keeps unused.
    covered = set()
    for args in produced:
        covered.update(stored_equivalent(args)[0])
    missing = set(FIRST_USE) - {"FirstUse", "FontFlash", "Idle"} - covered
    assert not missing, "the panel has no control for " + ", ".join(sorted(missing))
    failures = 0
    with tempfile.TemporaryDirectory() as empty, tempfile.TemporaryDirectory() as hostile:
        write_settings(hostile, HOSTILE, HOSTILE_INTERVAL)
        baseline = run(empty, [])
        assert run(hostile, [])[0] != baseline[0], "the hostile settings change the rain"
        assert run(hostile, [])[1] != baseline[1], "the hostile settings change the recording"
        if run(hostile, command) != baseline:
            print("FAIL: the command over stored settings is not the first-use rain")
            failures += 1
        for args in produced:
            values, interval = stored_equivalent(args)
            with tempfile.TemporaryDirectory() as stored:
                write_settings(stored, dict(FIRST_USE, **values), interval)
                if run(hostile, command + args) != run(stored, []):
                    print("FAIL: %s over stored settings differs from the same value stored"
                          % " ".join(args))
                    failures += 1
    print("%d passed, %d failed" % (len(produced) + 1 - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
