#!/usr/bin/env python3
"""A glyph set that no installed font has: under a fontconfig that knows only fonts without
half-width katakana, `--glyphs katakana` says once on standard error what to install and draws the
font's own glyphs, the very frames of `--glyphs font`, rather than a screen of boxes. With the
machine's fonts, the katakana are drawn and nothing is said."""

import os
import subprocess
import sys
import tempfile

CIRREL = sys.argv[1]
ONLY_LATIN = "/usr/share/fonts/truetype/liberation"  # fonts-liberation: no katakana
NOTE_NAMES = "fonts-vlgothic"


def run(env, work, name, *args):
    """Records a short rain; returns the GIF's bytes and the standard error lines."""
    gif = os.path.join(work, name + ".gif")
    done = subprocess.run(
        [CIRREL, "--record", gif, "--ignore-settings", "--size", "240x160", "--ticks", "20",
         "--seed", "3", *args],
        env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)
    assert done.returncode == 0, (args, done.returncode, done.stderr)
    with open(gif, "rb") as f:
        return f.read(), done.stderr.splitlines()


def notes(lines):
    return [line for line in lines if NOTE_NAMES in line]


def main():
    with tempfile.TemporaryDirectory() as work:
        conf = os.path.join(work, "fonts.conf")
        with open(conf, "w") as f:
            f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                    f"<fontconfig><dir>{ONLY_LATIN}</dir>"
                    f"<cachedir>{os.path.join(work, 'cache')}</cachedir></fontconfig>\n")
        base = dict(os.environ, CIRREL_CONFIG_DIR=work, HOME=work)
        base.pop("FONTCONFIG_FILE", None)
        limited = dict(base, FONTCONFIG_FILE=conf)

        font, font_err = run(limited, work, "font", "--glyphs", "font")
        assert not notes(font_err), font_err
        katakana, katakana_err = run(limited, work, "katakana", "--glyphs", "katakana")
        said = notes(katakana_err)
        assert len(said) == 1, katakana_err
        assert said[0].startswith("cirrel: "), said
        assert katakana == font, "without katakana fonts the rain shows the font's own glyphs"

        dump = subprocess.run([CIRREL, "--dump-grid", "--ignore-settings", "--glyphs", "katakana",
                               "--size", "240x160", "--seed", "3"],
                              env=limited, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, timeout=300)
        assert dump.returncode == 0 and len(notes(dump.stderr.splitlines())) == 1, dump.stderr

        # With the machine's fonts the same run draws katakana and says nothing.
        drawn, drawn_err = run(base, work, "drawn", "--glyphs", "katakana")
        assert not notes(drawn_err), drawn_err
        assert drawn != font, "the machine's fonts have katakana"
    print("ok")


if __name__ == "__main__":
    main()
