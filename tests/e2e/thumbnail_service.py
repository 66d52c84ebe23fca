#!/usr/bin/python3
"""The thumbnailer as Xfce's file manager reaches it: through the thumbnail service tumblerd.

tumblerd (Debian package tumbler) runs on a private D-Bus session bus and finds the thumbnailer
through its entry, installed into a staging folder. It is asked, as Thunar asks it, for normal
(128) and large (256) thumbnails of program files made by the tests' own writers, of copies of
them named .cpl, .scr and .ocx, and of a real one from a Debian package, each queued with the
MIME type this machine's shared-mime-info gives it. Each thumbnail must appear in the cache under
the MD5 of its URI with the icon's pixels; a file without icons must get the service's Error
signal and no thumbnail. The service must take every MIME type the entry lists. Then: no Qt
Widgets among the program's libraries, and a run in a sandbox that holds only /usr, the program,
its input and its output.

Usage: thumbnail_service.py BUILD_DIR [PREFIX]
  BUILD_DIR  the dev build, with make_thumbnail_samples built (and quillbeck-thumbnailer, which
             is installed from it into a staging folder when no PREFIX is given)
  PREFIX     where the thumbnailer is installed already: /usr for the installed package
"""

import hashlib
import os
import subprocess
import sys
import tempfile
import time

from thumbnail_checks import ENTRY, Report, content_type, differing_pixels, describe, entry_mime_types, make_samples

from gi.repository import GdkPixbuf, Gio, GLib  # GdkPixbuf's version is set by thumbnail_checks

SERVICE = "org.freedesktop.thumbnails.Thumbnailer1"
OBJECT_PATH = "/org/freedesktop/thumbnails/Thumbnailer1"
FLAVORS = {"normal": 128, "large": 256}
SERVICE_TIMEOUT = 120  # seconds for a request: a service that hangs fails the test instead of hanging it


class ThumbnailService:
    """tumblerd on a bus of its own, started by D-Bus activation with the given environment."""

    def __init__(self, environment, log):
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                       env=environment, stdout=subprocess.PIPE, stderr=log, text=True)
        address = self.daemon.stdout.readline().strip()
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self.connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        self.signals = []  # (name, arguments)
        self.proxy = Gio.DBusProxy.new_sync(self.connection, Gio.DBusProxyFlags.NONE, None,
                                            SERVICE, OBJECT_PATH, SERVICE, None)
        self.proxy.connect("g-signal", self.on_signal)
        self.loop = GLib.MainLoop()
        self.waiting_for = set()

    def on_signal(self, _proxy, _sender, name, parameters):
        arguments = parameters.unpack()
        self.signals.append((name, arguments))
        if name == "Finished":
            self.waiting_for.discard(arguments[0])
            if not self.waiting_for:
                self.loop.quit()

    def call(self, method, signature=None, *arguments):
        parameters = GLib.Variant(signature, arguments) if signature else None
        return self.proxy.call_sync(method, parameters, Gio.DBusCallFlags.NONE, -1, None).unpack()

    def supported(self):
        """The (URI scheme, MIME type) pairs the service has thumbnailers for."""
        schemes, types = self.call("GetSupported")
        return set(zip(schemes, types))

    def await_supported(self, mime_types, timeout=30):
        """The supported pairs once the service offers file: URIs of every type asked for: it reads
        the thumbnailers' entries after it starts."""
        deadline = time.monotonic() + timeout
        while True:
            pairs = self.supported()
            if all(("file", mime_type) in pairs for mime_type in mime_types) or time.monotonic() > deadline:
                return pairs
            time.sleep(0.1)

    def queue(self, uris, mime_types, flavor):
        (handle,) = self.call("Queue", "(asasssu)", uris, mime_types, flavor, "default", 0)
        self.waiting_for.add(handle)
        return handle

    def await_finished(self):
        """True once every queued request has finished, False if the time ran out first."""
        timed_out = []
        timer = GLib.timeout_add_seconds(SERVICE_TIMEOUT, lambda: timed_out.append(True) or self.loop.quit())
        if self.waiting_for:
            self.loop.run()
        if not timed_out:
            GLib.source_remove(timer)
        return not self.waiting_for

    def failed_uris(self, handle):
        return {uri for name, arguments in self.signals if name == "Error" and arguments[0] == handle
                for uri in arguments[1]}

    def close(self):
        self.connection.close_sync(None)
        self.daemon.terminate()
        self.daemon.wait()


def cached_thumbnail(cache, flavor, uri):
    return os.path.join(cache, "thumbnails", flavor, hashlib.md5(uri.encode()).hexdigest() + ".png")


def check_service(report, work, prefix, samples):
    cache = os.path.join(work, "cache")
    environment = dict(os.environ, HOME=os.path.join(work, "home"), XDG_CACHE_HOME=cache,
                       XDG_DATA_DIRS=os.path.join(prefix, "share") + ":/usr/share",
                       PATH=os.path.join(prefix, "bin") + ":" + os.environ["PATH"])
    os.makedirs(environment["HOME"])
    types = {sample.path: content_type(sample.path) for sample in samples}
    listed = entry_mime_types(os.path.join(prefix, ENTRY))
    log = open(os.path.join(work, "service.log"), "w+")
    service = ThumbnailService(environment, log)
    failed_before = report.failed
    try:
        supported = service.await_supported(set(types.values()) | set(listed))
        # One flavour after the other: tumblerd drops a URI's request for one flavour while the
        # same URI waits in another's.
        handles, finished = {}, True
        for flavor in FLAVORS:
            handles[flavor] = service.queue([s.uri for s in samples], [types[s.path] for s in samples], flavor)
            finished = service.await_finished() and finished
    finally:
        service.close()
    missing = [mime_type for mime_type in listed if ("file", mime_type) not in supported]
    report.check(not missing, "the service takes every type the entry lists: " + ", ".join(listed),
                 "the service does not take " + ", ".join(missing))
    report.check(finished, "the service finished every request",
                 "the service did not finish within %d s" % SERVICE_TIMEOUT)
    for flavor, size in FLAVORS.items():
        for sample in samples:
            check_cached(report, sample, "%s as %s, %s" % (sample.name, types[sample.path], flavor),
                         cached_thumbnail(cache, flavor, sample.uri), size, service.failed_uris(handles[flavor]))
    if report.failed > failed_before:
        log.seek(0)
        print("# the service's messages:\n" + log.read(), file=sys.stderr)
    log.close()


def check_cached(report, sample, label, thumbnail, size, failed_uris):
    if not sample.has_icon:
        if os.path.exists(thumbnail):
            report.not_ok("%s: a thumbnail for a file without icons" % label)
        else:
            report.check(sample.uri in failed_uris, "%s: the service's Error signal and no thumbnail" % label,
                         "%s: no Error signal" % label)
    elif not os.path.exists(thumbnail):
        report.not_ok("%s: no thumbnail in the cache" % label)
    else:
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(thumbnail)
        difference = differing_pixels(pixbuf, sample.expected[size])
        report.check(difference == 0, "%s: thumbnail %s with the icon's pixels" % (label, describe(pixbuf)),
                     "%s: the thumbnail differs from the icon in %d pixels" % (label, difference))


def check_libraries(report, program):
    libraries = subprocess.run(["ldd", program], check=False, stdout=subprocess.PIPE, text=True).stdout
    qt = sorted({word.split(".so")[0] for word in libraries.split() if word.startswith("libQt6")})
    report.check("libQt6Widgets" not in qt, "no Qt Widgets: " + (" ".join(qt) or "no Qt at all"),
                 "the thumbnailer links Qt Widgets")


def check_sandboxed(report, work, program, sample):
    """A run that can see only /usr, the program, its input and its output."""
    output = os.path.join(work, "sandboxed.png")
    open(output, "wb").close()
    run = subprocess.run(["bwrap", "--ro-bind", "/usr", "/usr", "--symlink", "usr/lib", "/lib",
                          "--symlink", "usr/lib64", "/lib64", "--symlink", "usr/bin", "/bin",
                          "--ro-bind", program, program, "--ro-bind", sample.path, sample.path,
                          "--bind", output, output, "--unshare-all", "--new-session", "--die-with-parent",
                          "--clearenv", program, "-s", "128", sample.path, output])
    made = run.returncode == 0 and os.path.getsize(output) > 0
    report.check(made and differing_pixels(GdkPixbuf.Pixbuf.new_from_file(output), sample.expected[128]) == 0,
                 "in a sandbox of /usr, the input and the output",
                 "the thumbnailer failed in a sandbox of /usr, the input and the output")


def main():
    build = sys.argv[1]
    report = Report("thumbnailer")
    with tempfile.TemporaryDirectory() as work:
        if len(sys.argv) > 2:
            prefix = sys.argv[2]
        else:
            prefix = os.path.join(work, "usr")
            subprocess.run(["cmake", "--install", build, "--prefix", prefix, "--component", "thumbnailer"],
                           check=True, stdout=subprocess.DEVNULL)
        program = os.path.join(prefix, "bin", "quillbeck-thumbnailer")
        samples = make_samples(os.path.join(build, "tests", "make_thumbnail_samples"),
                               os.path.join(work, "program files"), sorted(FLAVORS.values()))
        check_service(report, work, prefix, samples)
        check_libraries(report, program)
        check_sandboxed(report, work, program, next(s for s in samples if s.name == "three-sizes.exe"))
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
