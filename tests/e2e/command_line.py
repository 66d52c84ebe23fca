#!/usr/bin/env python3
"""The command line as a terminal user meets it, with no display at all (over ssh, in a
container): each case's output and exit status, printed as a table and checked. Qt must never
be reached for --help or --version, and a display that cannot be reached must give one line
and status 1, never Qt's abort.

Usage: command_line.py PROGRAM THUMBNAILER
"""

import os
import subprocess
import sys
import tempfile

USAGE = "usage: quillbeck [--help] [--version] [--] [PATH]"


def no_display(**variables):
    env = {name: value for name, value in os.environ.items()
           if name not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}
    env.update(variables)
    return env


def unserved_display():
    """An X display number no server listens on here."""
    number = 97
    while os.path.exists("/tmp/.X11-unix/X%d" % number):
        number += 1
    return ":%d" % number


def one_line_naming_the_display(stderr):
    return (len(stderr.splitlines()) == 1 and "no display could be opened" in stderr
            and "DISPLAY" in stderr and "WAYLAND_DISPLAY" in stderr)


def main():
    program, thumbnailer = (os.path.abspath(path) for path in sys.argv[1:3])
    folder = tempfile.mkdtemp(prefix="quillbeck-cli-")
    icon = os.path.join(folder, "app.ico")
    with open(icon, "wb") as out:
        out.write(b"\0\0\1\0")
    unserved = unserved_display()
    # (what is asked, command, environment, status, check of (stdout, stderr))
    cases = [
        ("--help", [program, "--help"], no_display(), 0,
         lambda out, err: out.startswith(USAGE + "\n") and "--version" in out and err == ""),
        ("-h", [program, "-h"], no_display(), 0, lambda out, err: out.startswith(USAGE) and err == ""),
        ("--version", [program, "--version"], no_display(), 0,
         lambda out, err: out.startswith("quillbeck ") and len(out.splitlines()) == 1 and err == ""),
        ("an unknown option", [program, "--bogus", icon], no_display(), 2,
         lambda out, err: out == "" and err == "quillbeck: unknown option '--bogus'\n" + USAGE + "\n"),
        ("one of Qt's options", [program, "-platform", "offscreen"], no_display(), 2,
         lambda out, err: out == "" and err.splitlines()[1:] == [USAGE]),
        ("no display", [program], no_display(), 1, lambda out, err: out == "" and one_line_naming_the_display(err)),
        ("a file, no display", [program, icon], no_display(), 1,
         lambda out, err: one_line_naming_the_display(err)),
        ("a name beginning with '-' after --", [program, "--", "-x.ico"], no_display(), 1,
         lambda out, err: one_line_naming_the_display(err)),
        ("an X display nobody serves", [program, icon], no_display(DISPLAY=unserved), 1,
         lambda out, err: one_line_naming_the_display(err) and 'DISPLAY="%s"' % unserved in err),
        ("a Wayland display nobody serves", [program, icon],
         no_display(QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY="nobody-here", XDG_RUNTIME_DIR=folder), 1,
         lambda out, err: one_line_naming_the_display(err) and 'WAYLAND_DISPLAY="nobody-here"' in err),
        ("two files, no display", [program, icon, "second.exe"], no_display(), 1,
         lambda out, err: err.splitlines()[0].endswith("not opened: 'second.exe'")
         and one_line_naming_the_display(err.splitlines()[1])),
        ("thumbnailer --version", [thumbnailer, "--version"], no_display(), 0,
         lambda out, err: out.startswith("quillbeck-thumbnailer ") and err == ""),
        ("thumbnailer --help", [thumbnailer, "--help"], no_display(), 0,
         lambda out, err: out.startswith("usage: quillbeck-thumbnailer") and err == ""),
    ]
    failed = 0
    print("%-38s %-7s %s" % ("case", "status", "output (stdout | stderr)"))
    for name, command, env, status, expected in cases:
        result = subprocess.run(command, env=env, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=30)
        out, err = result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")
        shown = (out.splitlines()[0] + (" ..." if len(out.splitlines()) > 1 else "") if out else "") + \
            " | " + " / ".join(err.splitlines())
        good = result.returncode == status and expected(out, err)
        failed += not good
        print("%-38s %-7d %s" % (name, result.returncode, shown))
        print("%s - %s: status %d%s" % ("ok" if good else "not ok", name, result.returncode,
                                        "" if good else " (expected %d and other output)" % status))
    os.remove(icon)
    os.rmdir(folder)
    print("command line: %d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
