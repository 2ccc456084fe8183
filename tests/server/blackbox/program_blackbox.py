#!/usr/bin/python3
"""Black-box tests of how the built VTPadServer starts and ends, and of the files it edits.

usage: program_blackbox.py --binary PATH --scripts DIR [unittest arguments...]
Each server runs as in server_blackbox.py: a private program folder, home and runtime folder.
Here the home also holds a Firefox profile and a hosts file naming the local host, so that every
start writes Firefox exceptions and a proxy bypass entry that an orderly end removes again.
"""
import argparse
import os
import random
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import server_blackbox
from server_blackbox import START_TIMEOUT, Server

ARGS = None
LOCAL_HOST = "localpadserver.vantorel.de"
HEADER = ["# PSM Certificate Override Settings file", "# This is a generated file!  Do not edit."]
FOREIGN_OVERRIDE = "example.org:443\tOID.2.16.840.1.101.3.4.2.1\tAB:CD\tU\tfixed"
WINDOW_SOCKET = "Vantorel WebSocket Pad Server - WindowClassName.window"
LOCK_FILE = "Vantorel WebSocket Pad Server - SSL Connection.lock"
SANITIZER_REPORTS = ("Sanitizer", "runtime error:")
FOREIGN_BYPASS = "example.org;<local>"


def utf16_hex(text):
    return text.encode("utf-16-le").hex()


class Certificate:
    """One certificate for every server of a run: making a key per server would take longer than the tests."""
    folder = None

    @classmethod
    def file(cls):
        if cls.folder is None:
            cls.folder = tempfile.mkdtemp(prefix="vtpad-cert-")
            subprocess.run([os.path.join(server_blackbox.ARGS.scripts, "make-tls-cert"), cls.folder], check=True,
                           env=server_blackbox.clean_environment(), stdout=subprocess.DEVNULL)
        return os.path.join(cls.folder, "server.pem")


class PreparedServer(Server):
    """A server whose start prepares the PC: the certificate (without its key, so ws stays plain)
    gives the Firefox exceptions a fingerprint, the hosts file a name for the proxy bypass."""

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        shutil.copy(Certificate.file(), self.bin)
        hosts = os.path.join(self.env["WINDIR"], "System32", "drivers", "etc", "hosts")
        os.makedirs(os.path.dirname(hosts))
        with open(hosts, "w") as f:
            f.write(f"127.0.0.1 {LOCAL_HOST}\n")
        self.firefox = os.path.join(self.env["APPDATA"], "Mozilla", "Firefox")
        self.profiles_ini = os.path.join(self.firefox, "profiles.ini")
        self.overrides = os.path.join(self.firefox, "Profiles", "test.default", "cert_override.txt")
        os.makedirs(os.path.dirname(self.overrides))
        with open(self.profiles_ini, "w") as f:
            f.write(self.profiles_text())
        # The user's proxy bypass list, which the program edits but never creates.
        os.makedirs(self.env["VTPAD_REGISTRY_DIR"])
        with open(os.path.join(self.env["VTPAD_REGISTRY_DIR"], "registry.txt"), "w") as f:
            f.write("vtpad-registry 1\nK HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                    "Internet%20Settings\nV 1 :ProxyOverride =" + utf16_hex(FOREIGN_BYPASS + "\0") + "\n")

    @staticmethod
    def profiles_text():
        return "[Profile0]\nName=default\nIsRelative=1\nPath=Profiles/test.default\n"

    def override_lines(self):
        """The program's exception lines in cert_override.txt (those that are not the header)."""
        if not os.path.exists(self.overrides):
            return []
        with open(self.overrides, newline="") as f:
            return [line for line in f.read().split("\r\n") if line and not line.startswith("#")]

    def proxy_bypass(self):
        """ProxyOverride as the registry holds it."""
        with open(os.path.join(self.env["VTPAD_REGISTRY_DIR"], "registry.txt")) as f:
            for line in f:
                if line.startswith("V 1 :ProxyOverride ="):
                    return bytes.fromhex(line.strip().split("=", 1)[1]).decode("utf-16-le").rstrip("\0")
        return None

    def assert_ended_in_order(self, test, context):
        exit_code = self.wait()
        errors = self.stderr()
        test.assertEqual(exit_code, 0, "%s\n%s" % (context, errors[-4000:]))
        for report in SANITIZER_REPORTS:
            test.assertNotIn(report, errors, context)
        test.assertEqual(self.override_lines(), [], context)
        test.assertEqual(self.proxy_bypass(), FOREIGN_BYPASS, context)


def send_close_request(server):
    """What another program does to end the server: WM_CLOSE (16) to its hidden window."""
    with socket.socket(socket.AF_UNIX) as s:
        s.connect(server.window_socket())
        s.sendall(b"16 0 0\n")


def end(server, how):
    """Ends a server that may be ending by itself at this moment."""
    if how != "close request":
        server.process.send_signal(how)
        return
    try:
        send_close_request(server)
    except (FileNotFoundError, ConnectionRefusedError):
        server.wait()  # the window went with the end the program had begun by itself


def wait_for_output(server, text):
    deadline = time.time() + START_TIMEOUT
    while text not in server.stdout():
        if server.process.poll() is not None or time.time() > deadline:
            raise AssertionError("no %r (exit %s):\n%s%s" % (text, server.process.poll(), server.stdout(),
                                                             server.stderr()))
        time.sleep(0.005)


class Ending(unittest.TestCase):
    def test_signal_during_the_preparation_ends_in_order(self):
        """The start blocks in reading profiles.ini (a FIFO) while the signal comes; it then goes on
        and takes back what it wrote instead of dying with its exceptions left in Firefox."""
        for how in (signal.SIGTERM, signal.SIGINT):
            server = PreparedServer()
            try:
                os.remove(server.profiles_ini)
                os.mkfifo(server.profiles_ini)
                server.start(wait=False)
                fifo = None
                deadline = time.time() + START_TIMEOUT
                while fifo is None:
                    try:  # succeeds once the server has opened the FIFO for reading
                        fifo = os.open(server.profiles_ini, os.O_WRONLY | os.O_NONBLOCK)
                    except OSError:
                        self.assertIsNone(server.process.poll(), server.stderr())
                        self.assertLess(time.time(), deadline)
                        time.sleep(0.01)
                server.process.send_signal(how)
                time.sleep(0.3)
                self.assertIsNone(server.process.poll(), "the signal ended the preparation (%s)" % how)
                os.remove(server.profiles_ini)
                with open(server.profiles_ini, "w") as f:
                    f.write(server.profiles_text())
                os.write(fifo, server.profiles_text().encode())
                os.close(fifo)
                server.assert_ended_in_order(self, how)
                self.assertNotIn("Server has been started.", server.stdout())
                with open(server.overrides, newline="") as f:
                    self.assertEqual(f.read(), "\r\n".join(HEADER) + "\r\n", "the file was written and cleaned")
            finally:
                server.stop()

    def test_signal_while_running_ends_in_order(self):
        for how in (signal.SIGTERM, signal.SIGINT, "close request"):
            server = PreparedServer().start()
            try:
                self.assertEqual(len(server.override_lines()), 3)
                self.assertEqual(server.proxy_bypass(), f"example.org;{LOCAL_HOST};<local>")
                end(server, how)
                server.assert_ended_in_order(self, how)
            finally:
                server.stop()


class FailingAttempts(unittest.TestCase):
    """The port is taken, so every attempt fails and is retried at once. Each attempt's I/O
    service is destroyed right after its failure: a close request must never find it published."""

    def setUp(self):
        self.taken = socket.socket()
        self.taken.bind(("127.0.0.1", 0))
        self.taken.listen()
        self.taken_port = str(self.taken.getsockname()[1])

    def tearDown(self):
        self.taken.close()

    def test_signal_or_close_request_at_any_moment_of_the_attempts(self):
        """The end comes at a random moment among the failing attempts."""
        port = self.taken_port
        # How long the 1,002 attempts take on this machine, so the ends fall among them.
        server = PreparedServer(args=[port]).start(wait=False)
        try:
            started = time.time()
            server.assert_ended_in_order(self, "given up")
            duration = time.time() - started
            self.assertIn("Server: exceptions_counter > 1000", server.stdout())
        finally:
            server.stop()
        random.seed(port)
        for run in range(30):
            how = (signal.SIGTERM, signal.SIGINT, "close request")[run % 3]
            server = PreparedServer(args=[port])
            try:
                server.start(wait=False)
                wait_for_output(server, "Server is starting up...")
                time.sleep(random.uniform(0, duration * 0.8))
                if server.process.poll() is None:
                    end(server, how)
                server.assert_ended_in_order(self, "%s, run %d" % (how, run))
            finally:
                server.stop()

    def test_close_request_while_a_failed_attempt_unwinds(self):
        """With every catch block begun late, a close request comes after a failed attempt has
        destroyed its I/O service and before its catch block: it must find no service to stop
        (the sanitizer build reports a freed one)."""
        random.seed(self.taken_port)
        for run in range(10):
            server = PreparedServer(args=[self.taken_port])
            server.env["LD_PRELOAD"] = ARGS.slow_catch
            try:
                server.start(wait=False)
                wait_for_output(server, "Server is starting up...")
                time.sleep(random.uniform(0.05, 0.15))
                end(server, "close request")
                server.assert_ended_in_order(self, "run %d" % run)
            finally:
                server.stop()


class Files(unittest.TestCase):
    def test_symlinked_exception_file_is_written_through_the_link(self):
        """A user who keeps cert_override.txt elsewhere and links it into the profile keeps the link;
        the file it leads to gets the exceptions and loses them again, with its own mode."""
        server = PreparedServer()
        try:
            elsewhere = os.path.join(server.root, "home", "kept", "cert_override.txt")
            os.makedirs(os.path.dirname(elsewhere))
            with open(elsewhere, "w", newline="") as f:
                f.write("\r\n".join(HEADER + [FOREIGN_OVERRIDE]) + "\r\n")
            os.chmod(elsewhere, 0o640)
            os.symlink(os.path.relpath(elsewhere, os.path.dirname(server.overrides)), server.overrides)
            server.start()
            self.assertTrue(os.path.islink(server.overrides))
            self.assertEqual(len(server.override_lines()), 4)
            send_close_request(server)
            self.assertEqual(server.wait(), 0)
            self.assertTrue(os.path.islink(server.overrides))
            with open(elsewhere, newline="") as f:
                self.assertEqual(f.read(), "\r\n".join(HEADER + [FOREIGN_OVERRIDE]) + "\r\n")
            self.assertEqual(stat.S_IMODE(os.stat(elsewhere).st_mode), 0o640)
            self.assertEqual(os.listdir(os.path.dirname(elsewhere)), ["cert_override.txt"])
        finally:
            server.stop()


class RuntimeFolder(unittest.TestCase):
    """Without XDG_RUNTIME_DIR, the lock file and the window socket go to a folder of the user's own
    in the temporary folder ($TMPDIR, here one per test, else /tmp)."""

    def server(self, runtime=None):
        server = Server(runtime=runtime)
        del server.env["XDG_RUNTIME_DIR"]
        server.env["TMPDIR"] = server.runtime
        server.private = os.path.join(server.runtime, "vtpad-%d" % os.geteuid())
        server.window_socket = lambda: os.path.join(server.private, WINDOW_SOCKET)
        return server

    def test_lock_and_window_socket_in_a_private_folder(self):
        first = self.server().start()
        second = self.server(runtime=first.runtime)
        try:
            info = os.lstat(first.private)
            self.assertTrue(stat.S_ISDIR(info.st_mode))
            self.assertEqual(stat.S_IMODE(info.st_mode), 0o700)
            self.assertEqual(info.st_uid, os.geteuid())
            self.assertEqual(sorted(os.listdir(first.private)), sorted([LOCK_FILE, WINDOW_SOCKET]))
            second.start(wait=False)
            self.assertEqual(second.wait(), 0)
            self.assertEqual(second.server_stderr(), "Server: Only One Running Instance is allowed\n")
            send_close_request(first)
            self.assertEqual(first.wait(), 0)
            self.assertEqual(os.listdir(first.private), [LOCK_FILE])
        finally:
            second.stop()
            first.stop()

    def test_a_folder_not_of_the_user_is_refused(self):
        cases = ["symbolic link", "file"]
        if os.geteuid() == 0:
            cases.append("another user's folder")
        for case in cases:
            server = self.server()
            try:
                decoy = os.path.join(server.runtime, "decoy")
                os.mkdir(decoy)
                if case == "symbolic link":
                    os.symlink(decoy, server.private)
                elif case == "file":
                    open(server.private, "w").close()
                else:
                    os.mkdir(server.private, 0o700)
                    os.chown(server.private, 65534, 65534)
                server.start(wait=False)
                self.assertEqual(server.wait(), 0, case)
                self.assertEqual(server.stderr(), "Server: Mutex could not be created\n", case)
                self.assertEqual(server.stdout(), "", case)
                self.assertEqual(os.listdir(decoy), [], case)
                if os.path.isdir(server.private) and not os.path.islink(server.private):
                    self.assertEqual(os.listdir(server.private), [], case)
            finally:
                server.stop()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--scripts", required=True)
    parser.add_argument("--slow-catch", required=True, help="the library that makes every catch block begin late")
    server_blackbox.ARGS, rest = parser.parse_known_args()
    ARGS = server_blackbox.ARGS
    try:
        unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
    finally:
        if Certificate.folder is not None:
            shutil.rmtree(Certificate.folder, ignore_errors=True)
