"""scripts/run as a newcomer starts it: the registration it runs first leaves the simulated
pad's variables to the server, and without XDG_RUNTIME_DIR the pad's control socket lies in a
folder of the user's own, never right in the shared temporary folder."""
import argparse
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from clean_environment import clean_environment  # noqa: E402

ARGS = None
START_TIMEOUT = 120


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class RunScript(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="run-", dir=ARGS.output)
        home = os.path.join(self.root, "home")
        os.mkdir(home)
        self.runtime = os.path.join(self.root, "runtime")
        os.mkdir(self.runtime, 0o700)
        # A home, a registry and configuration folders of the test's own: the server prepares the
        # PC at start, and a PadConfig.ini of the machine's would steer its searches.
        self.env = clean_environment(VTPAD_BIN=ARGS.bin, HOME=home, XDG_RUNTIME_DIR=self.runtime,
                                     XDG_CONFIG_HOME=os.path.join(home, ".config"),
                                     APPDATA=os.path.join(home, "AppData"),
                                     PROGRAMDATA=os.path.join(home, "ProgramData"),
                                     WINDIR=os.path.join(home, "Windows"),
                                     VTPAD_REGISTRY_DIR=os.path.join(home, "registry"))
        self.process = None

    def tearDown(self):
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=START_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for stream in (getattr(self, "out", None), getattr(self, "err", None)):
            if stream is not None:
                stream.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def run_script(self, wait=True, arguments=None):
        for stream in (getattr(self, "out", None), getattr(self, "err", None)):
            if stream is not None:
                stream.close()
        self.out = open(os.path.join(self.root, "stdout"), "w+")
        self.err = open(os.path.join(self.root, "stderr"), "w+")
        if arguments is None:
            arguments = ["127.0.0.1", str(free_port())]
        self.process = subprocess.Popen([os.path.join(ARGS.scripts, "run")] + arguments,
                                        env=self.env, stdout=self.out, stderr=self.err)
        if wait:
            deadline = time.time() + START_TIMEOUT
            while "Server has been started." not in self.stdout():
                if self.process.poll() is not None or time.time() > deadline:
                    self.fail("the server did not start (exit %s):\n%s%s" % (self.process.poll(), self.stdout(), self.stderr()))
                time.sleep(0.02)
        return self.process

    def stdout(self):
        with open(self.out.name) as f:
            return f.read()

    def stderr(self):
        with open(self.err.name) as f:
            return f.read()

    def control_socket(self):
        for line in self.stdout().splitlines():
            if "control socket: " in line:
                return line.split("control socket: ", 1)[1]
        self.fail("run named no control socket:\n" + self.stdout())

    def ask(self, path, line):
        with socket.socket(socket.AF_UNIX) as client:
            client.settimeout(30)
            client.connect(path)
            client.sendall(line.encode() + b"\n")
            answer = b""
            while not answer.endswith(b"\n"):
                chunk = client.recv(200)
                if not chunk:
                    break
                answer += chunk
            return answer.decode()

    def test_the_registration_leaves_the_simulated_pads_variables_to_the_server(self):
        missing = os.path.join(self.root, "no-such-pads.json")
        control = os.path.join(self.runtime, "pad.sock")
        self.env.update(VTPADSIM_CONFIG=missing, VTPADSIM_CONTROL=control)
        self.run_script()
        reports = [line for line in self.stderr().splitlines() if line.startswith("vtpadsim: ")]
        self.assertEqual(len([line for line in reports if "configuration " + missing + " cannot be read" in line]), 1,
                         self.stderr())
        self.assertEqual([line for line in reports if "control socket" in line], [], self.stderr())
        self.assertNotIn("could not be registered", self.stderr())
        self.assertIn("registered ", self.stdout())
        self.assertIn('"ok":', self.ask(control, '{"cmd":"disconnect","index":5}'))

    def test_without_a_runtime_folder_the_control_socket_is_in_a_folder_of_the_users_own(self):
        temporary = os.path.join(self.root, "tmp")
        os.mkdir(temporary)
        del self.env["XDG_RUNTIME_DIR"]
        self.env["TMPDIR"] = temporary
        self.run_script()
        folder = os.path.join(temporary, "vtpad-%d" % os.geteuid())
        self.assertEqual(self.control_socket(), os.path.join(folder, "vtpadsim-%d.sock" % os.geteuid()))
        info = os.lstat(folder)
        self.assertTrue(stat.S_ISDIR(info.st_mode))
        self.assertEqual(info.st_uid, os.geteuid())
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o700)
        self.assertIn('"ok":', self.ask(self.control_socket(), '{"cmd":"disconnect","index":5}'))

    def test_the_page_is_sent_to_the_port_the_server_listens_on(self):
        # The option that keeps the old root certificate is no argument: wherever it stands and
        # however it is written, the port is the one the server takes.
        port = free_port()
        for arguments in (["127.0.0.1", str(port), "DontRemoveOldCACert"], ["dontremoveoldcacert", str(port)],
                          ["DONTREMOVEOLDCACERT", "127.0.0.1", str(port)]):
            with self.subTest(arguments):
                self.run_script(arguments=arguments)
                self.assertIn("it connects to ws://127.0.0.1:%d;" % port, self.stdout())
                socket.create_connection(("127.0.0.1", port), timeout=30).close()
                self.process.send_signal(signal.SIGTERM)
                self.process.wait(timeout=START_TIMEOUT)

    def test_a_folder_that_is_not_the_users_own_is_refused(self):
        temporary = os.path.join(self.root, "tmp")
        os.mkdir(temporary)
        del self.env["XDG_RUNTIME_DIR"]
        self.env["TMPDIR"] = temporary
        folder = os.path.join(temporary, "vtpad-%d" % os.geteuid())
        elsewhere = os.path.join(self.root, "elsewhere")
        os.mkdir(elsewhere, 0o700)
        os.symlink(elsewhere, folder)
        cases = [("a link", lambda: None)]
        if os.geteuid() == 0:
            # Another user's folder, made first under the name this user expects.
            def another_users():
                os.unlink(folder)
                os.mkdir(folder, 0o777)
                os.chown(folder, 65534, 65534)
            cases.append(("another user's folder", another_users))
        for what, arrange in cases:
            with self.subTest(what):
                arrange()
                process = self.run_script(wait=False)
                self.assertEqual(process.wait(timeout=START_TIMEOUT), 1, self.stdout() + self.stderr())
                self.assertIn("is not a folder of this user's own", self.stderr())
                self.assertNotIn("Server has been started.", self.stdout())
                self.assertEqual(os.listdir(elsewhere), [])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--scripts", required=True)
    parser.add_argument("--output", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
