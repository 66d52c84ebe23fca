#!/usr/bin/python3
"""Quillbeck never takes a program-file type from the application installed for it.

With the installed package's desktop entry, GLib's gio is asked for the default application of
every type a Windows program or library gets (Debian 12's shared-mime-info and newer ones):
beside a stand-in for Wine's entry that declares those types, the default must be Wine's; with
nothing else installed for them, there must be none, Quillbeck included; and once the user has
chosen Quillbeck with gio (as xdg-mime default does), it must be Quillbeck. Each case runs with
an empty user configuration of its own.

Usage: default_application.py   (the package installed)
"""

import os
import re
import subprocess
import sys
import tempfile

ENTRY = "org.quillbeck.Quillbeck.desktop"
PROGRAM_TYPES = ["application/x-ms-dos-executable", "application/x-msdownload", "application/x-dosexec",
                 "application/vnd.microsoft.portable-executable", "application/x-ms-ne-executable"]
WINE_ENTRY = """[Desktop Entry]
Type=Application
Name=Wine Windows Program Loader
Exec=wine start /unix %f
MimeType=application/x-ms-dos-executable;application/x-msi;application/x-ms-shortcut;application/x-msdownload;application/x-dosexec;application/vnd.microsoft.portable-executable;application/x-ms-ne-executable;
NoDisplay=true
"""


def default_application(environment, mime_type):
    shown = subprocess.run(["gio", "mime", mime_type], env=environment, check=False,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    found = re.search(r"^Default application for .*?: (\S+)$", shown, re.MULTILINE)
    return found.group(1) if found else None


def user_environment(work, name, data_dirs):
    home = os.path.join(work, name)
    for folder in ("config", "data", "cache"):
        os.makedirs(os.path.join(home, folder))
    return dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                XDG_DATA_DIRS=":".join(data_dirs), XDG_CURRENT_DESKTOP="")


def install_wine_stand_in(work):
    share = os.path.join(work, "wine", "share")
    applications = os.path.join(share, "applications")
    bin_folder = os.path.join(work, "wine", "bin")
    os.makedirs(applications)
    os.makedirs(bin_folder)
    with open(os.path.join(applications, "wine.desktop"), "w") as entry:
        entry.write(WINE_ENTRY)
    # GLib offers an entry only when its program can be found.
    wine = os.path.join(bin_folder, "wine")
    with open(wine, "w") as program:
        program.write("#!/bin/sh\n")
    os.chmod(wine, 0o755)
    subprocess.run(["update-desktop-database", applications], check=True)
    return share, bin_folder


def main():
    passed = failed = 0

    def check(condition, good, bad):
        nonlocal passed, failed
        if condition:
            passed += 1
            print("ok - " + good)
        else:
            failed += 1
            print("not ok - " + bad)

    with tempfile.TemporaryDirectory() as work:
        share, bin_folder = install_wine_stand_in(work)
        with_wine = user_environment(work, "with-wine", [share, "/usr/share"])
        with_wine["PATH"] = bin_folder + ":" + os.environ["PATH"]
        alone = user_environment(work, "alone", ["/usr/share"])
        chosen = user_environment(work, "chosen", ["/usr/share"])
        for mime_type in PROGRAM_TYPES:
            default = default_application(with_wine, mime_type)
            check(default == "wine.desktop", "%s beside Wine: Wine's entry is the default" % mime_type,
                  "%s beside Wine: the default is %s, not Wine's entry" % (mime_type, default))
            default = default_application(alone, mime_type)
            check(default != ENTRY, "%s with nothing else for it: no default is Quillbeck (%s)" % (mime_type, default),
                  "%s with nothing else for it: Quillbeck became the default" % mime_type)
            subprocess.run(["gio", "mime", mime_type, ENTRY], env=chosen, check=True, stdout=subprocess.DEVNULL)
            default = default_application(chosen, mime_type)
            check(default == ENTRY, "%s chosen by the user: Quillbeck is the default" % mime_type,
                  "%s chosen by the user: the default is %s" % (mime_type, default))
    print("default application: %d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
