#!/usr/bin/env python3
"""What Cirrel installs and ships: `cmake --install` under a prefix, the uninstall by the install
manifest, the Debian package (checked by lintian) and the Windows zip.

  package_test.py install BUILD SOURCE DAEMON_CONFIG_DIR PREFIX:LIBEXECDIR...
  package_test.py prefix BUILD SOURCE DAEMON_CONFIG_DIR LIBEXECDIR [PREFIX]
  package_test.py readme BUILD SOURCE DAEMON_CONFIG_DIR PREFIX LIBEXECDIR
  package_test.py deb BUILD SOURCE DAEMON_CONFIG_DIR
  package_test.py zip BUILD
"""

import contextlib
import gzip
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import zipfile

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED:", message)
    return condition


def read(path, mode="rb"):
    with open(path, mode) as f:
        return f.read()


def files_under(root):
    """Every file and link under root (folders left out), as absolute paths."""
    found = set()
    for folder, dirs, files in os.walk(root):
        found.update(os.path.join(folder, name) for name in files)
        found.update(os.path.join(folder, name) for name in dirs
                     if os.path.islink(os.path.join(folder, name)))
    return found


@contextlib.contextmanager
def manifest_kept(build):
    """Every install (cpack's too) rewrites the build's install_manifest.txt: keep the user's."""
    manifest = os.path.join(build, "install_manifest.txt")
    saved = read(manifest) if os.path.exists(manifest) else None
    try:
        yield manifest
    finally:
        if saved is None:
            with contextlib.suppress(FileNotFoundError):
                os.remove(manifest)
        else:
            with open(manifest, "wb") as f:
                f.write(saved)


def under(prefix, folder):
    """An install folder as CMake places it: a relative one under the prefix."""
    return folder if os.path.isabs(folder) else f"{prefix}/{folder}"


def expected_layout(prefix, libexec, daemon_config):
    """Where each installed file belongs, for one prefix."""
    return {
        "program": f"{prefix}/bin/cirrel",
        "hack link": f"{libexec}/xscreensaver/cirrel",
        "option file": f"{under(prefix, daemon_config)}/cirrel.xml",
        "man page": f"{prefix}/share/man/man6/cirrel.6.gz",
        "desktop entry": f"{prefix}/share/applications/cirrel.desktop",
        "autostart entry": f"{prefix}/share/cirrel/cirrel-on-idle.desktop",
        "user unit": f"{prefix}/lib/systemd/user/cirrel-on-idle.service",
        "copyright": f"{prefix}/share/doc/cirrel/copyright",
        "changelog": f"{prefix}/share/doc/cirrel/changelog.gz",
        "readme": f"{prefix}/share/doc/cirrel/README.md",
    }


def check_tree(root, layout, source, label, top=None):
    """The installed tree under root (or under top, for an install straight into the system's
    folders: root "") holds exactly the layout's files, each what it should be."""
    at = {what: root + path for what, path in layout.items()}
    found = files_under(top or root)
    check(found == set(at.values()),
          f"{label}: installed {sorted(p[len(root):] for p in found)}, "
          f"expected {sorted(layout.values())}")

    program = at["program"]
    if check(os.path.isfile(program) and os.access(program, os.X_OK),
             f"{label}: no program at {layout['program']}"):
        run = subprocess.run([program, "--version"], capture_output=True, text=True)
        check(run.returncode == 0 and "2.0.0" in run.stdout,
              f"{label}: the installed program says {run.stdout!r} {run.stderr!r}")

    link = at["hack link"]
    if check(os.path.islink(link), f"{label}: no link at {layout['hack link']}"):
        target = os.readlink(link)
        check(not os.path.isabs(target), f"{label}: the link's target {target} is absolute")
        resolved = os.path.normpath(os.path.join(os.path.dirname(link), target))
        check(resolved == os.path.normpath(program),
              f"{label}: the link {layout['hack link']} -> {target} misses the program")

    if check(os.path.isfile(at["option file"]), f"{label}: no option file"):
        check(read(at["option file"]) == read(f"{source}/data/cirrel.xml"),
              f"{label}: the option file differs from data/cirrel.xml")

    for what, original in (("man page", "data/cirrel.6"), ("changelog", "data/package/changelog")):
        if check(os.path.isfile(at[what]), f"{label}: no {what}"):
            packed = read(at[what])
            check(packed[4:8] == b"\0\0\0\0", f"{label}: the {what}'s gzip has a time stamp")
            check(gzip.decompress(packed) == read(f"{source}/{original}"),
                  f"{label}: the {what} does not unpack to {original}")

    for what, original in (("autostart entry", "data/cirrel-on-idle.desktop"),
                           ("user unit", "data/cirrel-on-idle.service")):
        if check(os.path.isfile(at[what]), f"{label}: no {what}"):
            text = read(at[what], "r")
            check(text == read(f"{source}/{original}", "r"),
                  f"{label}: the {what} differs from {original}")
            # Its command is one the installed program takes: without a desktop to watch, it
            # says so and ends with exit code 1 (a command-line fault would be 2).
            key = "ExecStart=" if what == "user unit" else "Exec="
            lines = [line for line in text.split("\n") if line.startswith(key)]
            if check(len(lines) == 1, f"{label}: the {what} has no single {key} line"):
                words = shlex.split(lines[0][len(key):])
                check(words[0] == "cirrel", f"{label}: the {what} runs {words[0]}")
                run = subprocess.run([at["program"]] + words[1:], env={}, capture_output=True,
                                     text=True, timeout=60)
                check(run.returncode == 1 and "finds no idle time to watch" in run.stderr,
                      f"{label}: the {what}'s command ends with {run.returncode}: {run.stderr!r}")

    if check(os.path.isfile(at["readme"]), f"{label}: no README, which the dialog's link opens"):
        check(read(at["readme"]) == read(f"{source}/README.md"),
              f"{label}: the installed README differs from README.md")

    if check(os.path.isfile(at["copyright"]), f"{label}: no copyright file"):
        copyright_text = read(at["copyright"], "r")
        licence = read(f"{source}/LICENSE", "r")
        body = licence[licence.index("Permission"):].rstrip("\n").split("\n")
        indented = "\n".join(" " + line if line else " ." for line in body)
        check(indented in copyright_text, f"{label}: the copyright file lacks LICENSE's text")


def install(build, source, daemon_config, cases):
    with manifest_kept(build) as manifest:
        for case in cases:
            prefix, libexec = case.split(":")
            label = f"prefix {prefix}"
            with tempfile.TemporaryDirectory() as destdir:
                run = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                                     env=dict(os.environ, DESTDIR=destdir),
                                     capture_output=True, text=True)
                if not check(run.returncode == 0, f"{label}: install failed: {run.stderr}"):
                    continue
                check_tree(destdir, expected_layout(prefix, libexec, daemon_config), source, label)

                # The manifest names the installed paths without the DESTDIR.
                listed = set(read(manifest, "r").split("\n")) - {""}
                check({destdir + path for path in listed} == files_under(destdir),
                      f"{label}: install_manifest.txt lists {sorted(listed)}, "
                      f"installed {sorted(files_under(destdir))}")

                # The uninstall the README gives, removing what the manifest lists, in the DESTDIR.
                for path in listed:
                    with contextlib.suppress(FileNotFoundError):
                        os.remove(destdir + path)
                check(files_under(destdir) == set(),
                      f"{label}: uninstall left {sorted(files_under(destdir))}")


def run_install(build, prefix, destdir=None):
    """cmake --install under the prefix, into the staging folder when one is given."""
    env = {name: value for name, value in os.environ.items() if name != "DESTDIR"}
    if destdir:
        env["DESTDIR"] = destdir
    return subprocess.run(["cmake", "--install", build, "--prefix", prefix], env=env,
                          capture_output=True, text=True)


def stays_under_prefix(build, source, daemon_config, libexec_dir, own_prefix=None):
    """An install writes nothing outside its prefix: first staged, where a file meant for a folder
    outside the prefix lands beside it in the staging tree, then, when that held, straight into a
    scratch prefix. A build whose folders are absolute installs under its own prefix, staged only."""
    with manifest_kept(build) as manifest, tempfile.TemporaryDirectory() as scratch:
        prefix = own_prefix or os.path.join(scratch, "prefix")
        layout = expected_layout(prefix, under(prefix, libexec_dir), daemon_config)
        stage = os.path.join(scratch, "stage")
        run = run_install(build, prefix, stage)
        if not check(run.returncode == 0, f"staged install failed: {run.stderr}"):
            return
        outside = sorted(p[len(stage):] for p in files_under(stage)
                         if not p.startswith(stage + prefix + "/"))
        if not check(not outside, f"a staged install under {prefix} wrote outside it: {outside}"):
            return
        check_tree(stage, layout, source, f"staged under {prefix}")
        if own_prefix:
            return

        run = run_install(build, prefix)
        if not check(run.returncode == 0, f"install under {prefix} failed: {run.stderr}"):
            return
        listed = set(read(manifest, "r").split("\n")) - {""}
        outside = sorted(p for p in listed if not p.startswith(prefix + "/"))
        check(not outside, f"an install under {prefix} wrote outside it: {outside}")
        check_tree("", layout, source, f"under {prefix}", top=prefix)


def readme_install_lines(source):
    """The commands of the README's "Installing on Linux" block, comments left out."""
    text = read(f"{source}/README.md", "r")
    section = text[text.index("\n## Installing on Linux\n"):]
    block = re.search(r"```sh\n(.*?)```", section, re.S).group(1)
    return [shlex.split(line, comments=True) for line in block.split("\n")
            if shlex.split(line, comments=True)]


def readme(build, source, daemon_config, default_prefix, libexec_dir):
    """The README's install lines, as a new user runs them: every preset built is configured first,
    and each install line (without sudo, into a DESTDIR, from this build) installs the tree of the
    layout with a stripped program."""
    lines = readme_install_lines(source)
    configured = set()
    installs = []
    for words in lines:
        if words[:2] == ["cmake", "--preset"]:
            configured.add(words[2])
        elif words[:3] == ["cmake", "--build", "--preset"]:
            check(words[3] in configured,
                  f"README builds the preset {words[3]} before it configures it")
        elif words[:3] == ["sudo", "cmake", "--install"]:
            installs.append(words[1:])
        else:
            check(False, f"README's install block holds a line this test does not know: {words}")
    if not check(len(installs) >= 2, "README's install block has no install under both prefixes"):
        return
    with manifest_kept(build):
        for words in installs:
            check(words[2] == "build/linux", f"README installs from {words[2]}")
            command = words[:2] + [build] + words[3:]
            prefix = words[words.index("--prefix") + 1] if "--prefix" in words else default_prefix
            libexec = libexec_dir if os.path.isabs(libexec_dir) else f"{prefix}/{libexec_dir}"
            label = "README's " + " ".join(words)
            with tempfile.TemporaryDirectory() as destdir:
                run = subprocess.run(command, env=dict(os.environ, DESTDIR=destdir),
                                     capture_output=True, text=True)
                if not check(run.returncode == 0, f"{label} failed: {run.stderr}"):
                    continue
                check_tree(destdir, expected_layout(prefix, libexec, daemon_config), source, label)
                program = destdir + f"{prefix}/bin/cirrel"
                kind = subprocess.run(["file", "-b", program], capture_output=True, text=True)
                check(kind.stdout.strip().endswith(", stripped"),
                      f"{label} installs a program that is not stripped: {kind.stdout.strip()}")


def deb(build, source, daemon_config):
    with manifest_kept(build), tempfile.TemporaryDirectory() as out:
        run = subprocess.run(["cpack", "--config", f"{build}/CPackConfig.cmake", "-G", "DEB",
                              "-B", out], capture_output=True, text=True)
        if not check(run.returncode == 0, f"cpack failed: {run.stdout} {run.stderr}"):
            return
        debs = [name for name in os.listdir(out) if name.endswith(".deb")]
        if not check(len(debs) == 1, f"cpack made {debs}"):
            return
        package = os.path.join(out, debs[0])

        tree = os.path.join(out, "tree")
        subprocess.run(["dpkg-deb", "-x", package, tree], check=True)
        check_tree(tree, expected_layout("/usr", "/usr/libexec", daemon_config), source, "package")

        # Bookworm's lintian reports missing hardening as information only: those count too.
        lintian = subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info",
                                  "--tag-display-limit", "0", package],
                                 capture_output=True, text=True)
        print(lintian.stdout, lintian.stderr)
        check(lintian.returncode == 0, "lintian reports errors or warnings")
        unhardened = [line for line in lintian.stdout.split("\n") if ": hardening-" in line]
        check(not unhardened, f"the program is not fully hardened: {unhardened}")


def windows_zip(build):
    with tempfile.TemporaryDirectory() as out:
        run = subprocess.run(["cpack", "--config", f"{build}/CPackConfig.cmake", "-G", "ZIP",
                              "-B", out], capture_output=True, text=True)
        if not check(run.returncode == 0, f"cpack failed: {run.stdout} {run.stderr}"):
            return
        zips = [name for name in os.listdir(out) if name.endswith(".zip")]
        if not check(zips == ["cirrel-2.0.0-windows.zip"], f"cpack made {zips}"):
            return
        with zipfile.ZipFile(os.path.join(out, zips[0])) as z:
            check(sorted(z.namelist()) == ["INSTALL.txt", "cirrel.scr"], f"zip holds {z.namelist()}")
            check(z.read("cirrel.scr")[:2] == b"MZ", "cirrel.scr is no Windows program")
            text = z.read("INSTALL.txt")
            lines = text.split(b"\r\n")
            check(len(lines) > 10 and lines[-1] == b"" and all(b"\n" not in l for l in lines),
                  "INSTALL.txt's lines do not all end in CR LF, as older Notepads need")


def main():
    what, args = sys.argv[1], sys.argv[2:]
    if what == "install":
        install(args[0], args[1], args[2], args[3:])
    elif what == "prefix":
        stays_under_prefix(*args)
    elif what == "readme":
        readme(*args)
    elif what == "deb":
        deb(*args)
    elif what == "zip":
        windows_zip(*args)
    else:
        sys.exit(f"unknown check {what}")
    if failures:
        sys.exit(f"{len(failures)} checks failed")
    print("all checks passed")


if __name__ == "__main__":
    main()
