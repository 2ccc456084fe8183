"""The browser test's runner on a machine whose Node.js cannot run what is installed: it says
that the test did not run, with the reason, and ends with the status CTest counts as not run,
never as a failure."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from clean_environment import clean_environment  # noqa: E402

ARGS = None
NOT_RUN = 77


@unittest.skipUnless(os.access("/usr/bin/chromium", os.X_OK) and shutil.which("node"),
                     "needs Node.js and Debian's chromium, as the runner does before it looks further")
class BrowserRunner(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="browser-runner-", dir=ARGS.output)
        self.runner = os.path.join(self.root, "browser")
        os.mkdir(self.runner)
        for name in ("run-browser-test", "node_engines.cjs"):
            shutil.copy2(os.path.join(ARGS.browser, name), self.runner)
        self.package = os.path.join(self.runner, "node_modules", "playwright-core")
        os.makedirs(self.package)
        self.env = clean_environment()

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def install(self, engines):
        with open(os.path.join(self.package, "package.json"), "w") as f:
            json.dump({"name": "playwright-core", "version": "9.9.9", "engines": {"node": engines}}, f)

    def run_runner(self):
        return subprocess.run([os.path.join(self.runner, "run-browser-test")], env=self.env, capture_output=True,
                              text=True, timeout=120)

    def test_a_node_too_old_for_the_installed_package_is_a_test_that_did_not_run(self):
        for engines in (">=999", "^999.1 || >=1000", ">=18 <0.1"):
            with self.subTest(engines):
                self.install(engines)
                result = self.run_runner()
                self.assertEqual(result.returncode, NOT_RUN, result.stdout + result.stderr)
                self.assertIn("browser.sign_end_to_end did not run: playwright-core 9.9.9 needs Node.js " + engines +
                              ", and node is ", result.stderr)

    def test_a_node_that_does_not_start_is_a_test_that_did_not_run(self):
        self.install(">=1")
        fake = os.path.join(self.root, "bin")
        os.mkdir(fake)
        with open(os.path.join(fake, "node"), "w") as f:
            f.write("#!/bin/sh\nkill -ABRT $$\n")
        os.chmod(os.path.join(fake, "node"), 0o755)
        self.env["PATH"] = fake + os.pathsep + self.env["PATH"]
        result = self.run_runner()
        self.assertEqual(result.returncode, NOT_RUN, result.stdout + result.stderr)
        self.assertIn("browser.sign_end_to_end did not run: node (%s/node) does not start" % fake, result.stderr)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--browser", required=True)
    parser.add_argument("--output", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
