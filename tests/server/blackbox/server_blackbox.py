#!/usr/bin/python3
"""Black-box tests of the built VTPadServer with real WebSocket clients, over ws and wss.

usage: server_blackbox.py --binary PATH --scripts DIR [unittest arguments...]
Each server runs from a private copy of the program folder (its TLS files live there), with
its own runtime folder (single-instance lock, window socket) and a free port on 127.0.0.1.
"""
import argparse
import asyncio
import base64
import json
import os
import resource
import shutil
import signal
import socket
import select
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from clean_environment import clean_environment  # noqa: E402

ARGS = None
START_TIMEOUT = 20


def run_tests(*paths):
    """Reads the paths the tests need (options such as "--binary") into ARGS, then runs the
    tests of the script that was started, as the rest of the command line selects them."""
    global ARGS
    parser = argparse.ArgumentParser()
    for path in paths:
        parser.add_argument(path, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def request(cmd, **params):
    message = {"TOKEN_TYPE": "TOKEN_TYPE_REQUEST", "TOKEN_CMD": cmd}
    message.update(params)
    return json.dumps(message)


class Server:
    """One VTPadServer process in a folder of its own."""

    def __init__(self, tls=None, args=None, runtime=None, env=None, limits=None, bin_under=""):
        build_bin = os.path.dirname(os.path.abspath(ARGS.binary))
        self.root = tempfile.mkdtemp(prefix="vtpad-server-", dir=os.path.dirname(build_bin))
        # `bin_under`: folders between the server's own and its program folder.
        self.bin = os.path.join(self.root, bin_under, "bin")
        os.makedirs(self.bin)
        for name in os.listdir(build_bin):
            if name == "VTPadServer" or ".so" in name:
                src = os.path.join(build_bin, name)
                try:
                    os.link(src, os.path.join(self.bin, name))
                except OSError:
                    shutil.copy2(src, os.path.join(self.bin, name))
        if tls is not None:
            # The certificate tool gets no pass phrase of the caller's, only the one the test names.
            cert_env = clean_environment()
            if tls != "right":
                cert_env["VTPAD_KEY_PASS_PHRASE"] = tls
            subprocess.run([os.path.join(ARGS.scripts, "make-tls-cert"), self.bin], check=True, env=cert_env,
                           stdout=subprocess.DEVNULL)
        # Short, so the window socket keeps the class's own name.
        self.runtime = runtime or tempfile.mkdtemp(prefix="vtpad-run-", dir="/tmp")
        self.port = free_port()
        self.args = [str(self.port)] if args is None else args
        self.control = os.path.join(self.runtime, "padsim.sock")
        # The program prepares the PC at start and undoes it at the end: a home of its own keeps
        # that away from the real user's Firefox profile, registry and certificates. Every folder
        # it reads configuration from is the test's own too: the machine's PadConfig.ini
        # (PROGRAMDATA) and hosts file (WINDIR) would steer its searches otherwise.
        home = os.path.join(self.root, "home")
        os.mkdir(home)
        self.env = clean_environment(XDG_RUNTIME_DIR=self.runtime, VTPADSIM_CONTROL=self.control, HOME=home,
                                     XDG_CONFIG_HOME=os.path.join(home, ".config"),
                                     APPDATA=os.path.join(home, "AppData"),
                                     PROGRAMDATA=os.path.join(home, "ProgramData"),
                                     WINDIR=os.path.join(home, "Windows"),
                                     VTPAD_REGISTRY_DIR=os.path.join(home, "registry"))
        self.env.update(env or {})
        # Resource limits of the server alone, as (resource, soft limit) pairs, or (resource, soft
        # limit, hard limit) where the program must not raise its soft limit past the test's.
        self.limits = limits or []
        self.process = None

    def start(self, wait=True):
        self.out = open(os.path.join(self.root, "stdout"), "w+")
        self.err = open(os.path.join(self.root, "stderr"), "w+")
        def set_limits():
            for which, soft, *hard in self.limits:
                resource.setrlimit(which, (soft, hard[0] if hard else resource.getrlimit(which)[1]))
        self.process = subprocess.Popen(self.command(), env=self.env, stdout=self.out, stderr=self.err,
                                        preexec_fn=set_limits)
        if wait:
            deadline = time.time() + START_TIMEOUT
            while "Server has been started." not in self.stdout():
                if self.process.poll() is not None or time.time() > deadline:
                    raise AssertionError("server did not start (exit %s):\n%s%s" % (self.process.poll(), self.stdout(), self.stderr()))
                time.sleep(0.02)
        return self

    def command(self):
        """What start() runs: the program, with its arguments."""
        return [os.path.join(self.bin, "VTPadServer")] + self.args

    def stdout(self):
        with open(self.out.name) as f:
            return f.read()

    def stderr(self):
        with open(self.err.name) as f:
            return f.read()

    def server_stderr(self):
        # The simulated driver may say why it leaves another instance's control socket alone;
        # what the server itself wrote is the rest.
        return "".join(line for line in self.stderr().splitlines(True) if not line.startswith("vtpadsim: "))

    def wait(self, timeout=START_TIMEOUT):
        return self.process.wait(timeout=timeout)

    def stop(self):
        for stream in (getattr(self, "out", None), getattr(self, "err", None)):
            if stream is not None:
                stream.close()
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=START_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        race_report = self.thread_sanitizer_report()
        shutil.rmtree(self.root, ignore_errors=True)
        if self.runtime.startswith("/tmp/vtpad-run-"):
            shutil.rmtree(self.runtime, ignore_errors=True)
        # In the thread build a race in the server fails the test that drove it, even one
        # found while the server shut down.
        if race_report:
            raise AssertionError("ThreadSanitizer reported in the server:\n" + race_report)

    def thread_sanitizer_report(self):
        if getattr(self, "err", None) is None:
            return ""
        try:
            text = self.stderr()
        except OSError:
            return ""
        start = text.find("WARNING: ThreadSanitizer")
        return text[start:] if start >= 0 else ""

    def window_socket(self):
        path = os.path.join(self.runtime, "Vantorel WebSocket Pad Server - WindowClassName.window")
        assert len(path) < 108, "the runtime folder is made short enough for the full name"
        return path

    def tls_context(self):
        """A client context that trusts this server's certificate."""
        return ssl.create_default_context(cafile=os.path.join(self.bin, "server.pem"))

    def url(self, scheme="ws", host="127.0.0.1"):
        return f"{scheme}://{host}:{self.port}"

    def cpu_seconds(self):
        with open(f"/proc/{self.process.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def sanitized(self):
        with open(os.path.join(self.bin, "VTPadServer"), "rb") as f:
            return b"__asan_init" in f.read()

    def thread_sanitized(self):
        with open(os.path.join(self.bin, "VTPadServer"), "rb") as f:
            return b"__tsan_init" in f.read()

    def instrumented(self):
        """Built with a sanitizer: many times slower over large messages."""
        return self.sanitized() or self.thread_sanitized()

    def assert_no_memory_fault(self):
        for mark in ("AddressSanitizer", "runtime error:", "LeakSanitizer"):
            assert mark not in self.stderr(), self.stderr()


def pad_control(server, command):
    """One command for the simulated driver; its one-line answer."""
    with socket.socket(socket.AF_UNIX) as s:
        s.settimeout(10)
        s.connect(server.control)
        s.sendall((json.dumps(command) + "\n").encode())
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
    return json.loads(answer)


def handshake(port, key="dGhlIHNhbXBsZSBub25jZQ==", tls=None, receive_buffer=None):
    """A raw client after a successful upgrade; over TLS with the context `tls`. A receive
    buffer is set before the connection is made, so that the window the client offers fits it."""
    s = socket.socket()
    if receive_buffer is not None:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    s.settimeout(10)
    s.connect(("127.0.0.1", port))
    if tls is not None:
        s = tls.wrap_socket(s, server_hostname="localhost")
    s.sendall(("GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
    reply = b""
    while not reply.endswith(b"\r\n\r\n"):
        chunk = s.recv(1)
        if not chunk:
            raise AssertionError("connection closed during the handshake: %r" % reply)
        reply += chunk
    assert reply.startswith(b"HTTP/1.1 101 "), reply
    return s


def frame(opcode, payload=b"", fin=True, mask=b"\x11\x22\x33\x44", length_form=None):
    n = len(payload)
    first = (0x80 if fin else 0) | opcode
    mbit = 0x80 if mask else 0
    if length_form == 16 or (length_form is None and 126 <= n <= 0xFFFF):
        header = struct.pack("!BBH", first, mbit | 126, n)
    elif length_form == 64 or (length_form is None and n > 0xFFFF):
        header = struct.pack("!BBQ", first, mbit | 127, n)
    else:
        header = struct.pack("!BB", first, mbit | n)
    if mask:
        payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        header += mask
    return header + payload


def read_frame(s):
    def exact(n):
        data = b""
        while len(data) < n:
            chunk = s.recv(n - len(data))
            if not chunk:
                raise EOFError
            data += chunk
        return data
    first, second = exact(2)
    n = second & 0x7F
    if n == 126:
        n = struct.unpack("!H", exact(2))[0]
    elif n == 127:
        n = struct.unpack("!Q", exact(8))[0]
    return first & 0x0F, exact(n)


FILLER = "A" * 300000


def send_large_requests(s, count):
    """Requests of 300 kB each, sent before any reply is read; their replies echo the names."""
    names = [f"{FILLER}{i:03}" for i in range(count)]
    s.sendall(b"".join(frame(0x1, request(name).encode(), mask=b"") for name in names))
    return names


class already_read:
    """A socket whose first bytes have been read from it already."""

    def __init__(self, s, first):
        self.s = s
        self.first = bytes(first)

    def recv(self, n):
        if not self.first:
            return self.s.recv(n)
        piece, self.first = self.first[:n], self.first[n:]
        return piece


def ask_raw(s, cmd, **params):
    """A request over a raw client; the reply's JSON."""
    s.sendall(frame(0x1, request(cmd, **params).encode()))
    opcode, payload = read_frame(s)
    assert opcode == 0x1, (opcode, payload)
    return json.loads(payload)


def read_until_closed(s, timeout=10):
    s.settimeout(timeout)
    data = b""
    while True:
        try:
            chunk = s.recv(65536)
        except ConnectionResetError:
            return data
        if not chunk:
            return data
        data += chunk


class ServerCase(unittest.TestCase):
    tls = None

    def setUp(self):
        self.server = Server(tls=self.tls).start()

    def tearDown(self):
        self.server.stop()

    def run_async(self, coroutine):
        return asyncio.run(asyncio.wait_for(coroutine, 30))

    async def ask(self, ws, cmd, **params):
        await ws.send(request(cmd, **params))
        return json.loads(await ws.recv())


class Protocol(ServerCase):
    def test_requests_without_a_pad(self):
        async def go():
            async with websockets.connect(self.server.url()) as ws:
                reply = await self.ask(ws, "TOKEN_CMD_GET_INTERFACE_VERSION")
                self.assertEqual(reply["TOKEN_PARAM_VERSION"], "3.1.0.0")
                self.assertEqual(reply["TOKEN_PARAM_RETURN_CODE"], "0")
                reply = await self.ask(ws, "TOKEN_CMD_SIGNATURE_START")
                self.assertEqual((reply["TOKEN_CMD_ORIGIN"], reply["TOKEN_PARAM_RETURN_CODE"]),
                                 ("TOKEN_CMD_SIGNATURE_START", "-5"))
                await ws.send("no json")
                event = json.loads(await ws.recv())
                self.assertEqual(event["TOKEN_CMD"], "TOKEN_CMD_INCORRECT_COMMAND")
                reply = await self.ask(ws, "TOKEN_CMD_SET_INTERFACE_VERSION", TOKEN_PARAM_VERSION="1.0.0.0")
                self.assertEqual(reply["TOKEN_PARAM_RETURN_CODE"], "0")
                reply = await self.ask(ws, "TOKEN_CMD_GET_SERVER_VERSION")
                self.assertEqual(reply["TOKEN_PARAM_RETURN_CODE"], "-25")
        self.run_async(go())

    def test_fragmented_request_ping_and_close_handshake(self):
        async def go():
            async with websockets.connect(self.server.url()) as ws:
                text = request("TOKEN_CMD_GET_INTERFACE_VERSION")
                await ws.send([text[:5], text[5:20], text[20:]])
                self.assertEqual(json.loads(await ws.recv())["TOKEN_PARAM_RETURN_CODE"], "0")
                await asyncio.wait_for(await ws.ping(b"payload"), 10)
                await ws.close(code=1000)
                self.assertEqual(ws.close_code, 1000)
        self.run_async(go())

    def test_binary_frames_are_stepped_over(self):
        s = handshake(self.server.port)
        s.sendall(frame(0x2, b"\x00\x01binary") + frame(0x1, request("TOKEN_CMD_GET_INTERFACE_VERSION").encode()))
        opcode, payload = read_frame(s)
        self.assertEqual(opcode, 0x1)
        self.assertIn(b"3.1.0.0", payload)
        s.close()

    def test_empty_16bit_length_does_not_swallow_the_next_frame(self):
        s = handshake(self.server.port)
        s.sendall(frame(0x1, b"", length_form=16) + frame(0x1, request("TOKEN_CMD_GET_INTERFACE_VERSION").encode()))
        # The empty message is delivered as one (and is no JSON); the next frame follows it.
        self.assertIn(b"TOKEN_CMD_INCORRECT_COMMAND", read_frame(s)[1])
        self.assertIn(b"TOKEN_CMD_GET_INTERFACE_VERSION", read_frame(s)[1])
        s.close()


    def test_replies_larger_than_the_socket_buffers_arrive_whole_and_in_order(self):
        # The client sends everything before it reads: the server's writes then find the
        # socket full and must finish later, in order.
        s = handshake(self.server.port)
        names = send_large_requests(s, 30)
        time.sleep(0.5)
        for name in names:
            opcode, payload = read_frame(s)
            self.assertEqual(opcode, 0x1)
            self.assertEqual(json.loads(payload)["TOKEN_CMD_ORIGIN"], name)
        s.close()

    def test_upgrade_request_one_byte_per_read(self):
        s = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        text = (b"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n")
        for i in range(len(text)):
            s.sendall(text[i:i + 1])
            time.sleep(0.001)
        reply = s.recv(4096)
        self.assertTrue(reply.startswith(b"HTTP/1.1 101 Switching Protocols\r\n"), reply)
        self.assertIn(b"Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n", reply)
        s.close()


class Limits(ServerCase):
    def assert_closed_with(self, s, status):
        opcode, payload = read_frame(s)
        self.assertEqual(opcode, 0x8)
        self.assertEqual(struct.unpack("!H", payload[:2])[0], status)
        self.assertEqual(read_until_closed(s), b"")

    def test_oversized_upgrade_request_gets_400(self):
        s = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
        s.sendall(b"GET / HTTP/1.1\r\n" + b"X-Filler: " + b"a" * (70 * 1024))
        self.assertEqual(read_until_closed(s), b"HTTP/1.1 400 Bad Request\r\n\r\n")

    def test_bad_requests_get_400(self):
        for text in (b"\x16\x03\x01garbage bytes\r\n\r\n",
                     b"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n\r\n"):
            s = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
            s.sendall(text)
            self.assertEqual(read_until_closed(s), b"HTTP/1.1 400 Bad Request\r\n\r\n")

    def test_message_over_32_mib_closes_with_1009(self):
        s = handshake(self.server.port)
        s.sendall(struct.pack("!BBQ", 0x81, 0xFF, (32 << 20) + 1) + b"\x01\x02\x03\x04" + b"x" * 1000)
        self.assert_closed_with(s, 1009)
        # The same over fragments that are each small enough.
        s = handshake(self.server.port)
        piece = b"y" * (12 << 20)
        s.sendall(frame(0x1, piece, fin=False) + frame(0x0, piece, fin=False))
        s.sendall(frame(0x0, piece)[:100])  # its header is enough to tell
        self.assert_closed_with(s, 1009)

    def test_text_inside_a_fragmented_message_closes_with_1002(self):
        s = handshake(self.server.port)
        s.sendall(frame(0x1, b"{", fin=False) + frame(0x1, b"{}"))
        self.assert_closed_with(s, 1002)

    def test_client_gone_mid_frame_leaves_the_server_serving(self):
        s = handshake(self.server.port)
        s.sendall(frame(0x1, b"x" * 1000)[:300])
        s.close()
        half = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
        half.sendall(b"GET / HTTP/1.1\r\nSec-WebSoc")
        half.close()

        async def go():
            async with websockets.connect(self.server.url()) as ws:
                reply = await self.ask(ws, "TOKEN_CMD_GET_INTERFACE_VERSION")
                self.assertEqual(reply["TOKEN_PARAM_RETURN_CODE"], "0")
        self.run_async(go())


class Hostile(ServerCase):
    """Clients that reset, stop reading or send what they may not: the server stays sound."""

    def assert_still_serving(self):
        s = handshake(self.server.port)
        self.assertEqual(ask_raw(s, "TOKEN_CMD_GET_INTERFACE_VERSION")["TOKEN_PARAM_RETURN_CODE"], "0")
        s.close()
        self.assertIsNone(self.server.process.poll())
        self.server.assert_no_memory_fault()

    def test_reset_while_a_pad_request_runs(self):
        # The reply to the request cannot be written: the connection ends, but not beneath
        # the pad's running request.
        for delay in (0.05, 0.0, 0.02, 0.1):
            s = handshake(self.server.port)
            deadline = time.time() + 10
            while ask_raw(s, "TOKEN_CMD_SEARCH_FOR_PADS")["TOKEN_PARAM_RETURN_CODE"] != "0":
                self.assertLess(time.time(), deadline, "the pad of the connection before was never released")
                time.sleep(0.05)
            self.assertEqual(ask_raw(s, "TOKEN_CMD_OPEN_PAD", TOKEN_PARAM_PAD_INDEX="0")["TOKEN_PARAM_RETURN_CODE"], "0")
            s.sendall(frame(0x1, request("TOKEN_CMD_SIGNATURE_START").encode()))
            time.sleep(delay)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            s.close()
        self.assert_still_serving()

    def test_a_client_that_reads_too_little_loses_no_frame_but_is_closed_with_1008(self):
        s = handshake(self.server.port)
        s.settimeout(120)  # a server built with sanitizers takes its time over 120 MB
        # While it sends, the client takes a little now and then: far too little for what it
        # asks, but never nothing for long, which would close it without a word.
        taken = bytearray()
        sent = threading.Event()

        def take_a_little():
            while not sent.wait(0.2):
                if select.select([s], [], [], 0)[0]:
                    taken.extend(s.recv(64 << 10))
        taking = threading.Thread(target=take_a_little)
        taking.start()
        try:
            names = send_large_requests(s, 400)
            try:
                s.sendall(frame(0x1, request("marker").encode()))
            except OSError:
                pass  # the server may have ended the connection already
        finally:
            sent.set()
            taking.join()
        rest = already_read(s, taken)
        answered = []
        while True:
            opcode, payload = read_frame(rest)
            if opcode == 0x8:
                self.assertEqual(struct.unpack("!H", payload[:2])[0], 1008)
                break
            origin = json.loads(payload)["TOKEN_CMD_ORIGIN"]
            answered.append(origin)
            if origin == "marker":
                break
        # Every reply up to the close, none left out between them.
        expected = names[:len(answered)] + ["marker"] * (len(answered) > len(names))
        self.assertTrue(answered == expected, "replies missing: got %d of them, the last %s" % (
            len(answered), answered[-1][-10:] if answered else None))
        s.close()
        self.assert_still_serving()

    def test_close_codes_that_may_not_be_sent_are_answered_with_1002(self):
        for payload, answer in ((struct.pack("!H", 1000) + b"bye", 1000), (struct.pack("!H", 4000), 4000),
                                (struct.pack("!H", 1005), 1002), (struct.pack("!H", 1006), 1002),
                                (struct.pack("!H", 999), 1002), (struct.pack("!H", 2000), 1002), (b"\x03", 1002)):
            s = handshake(self.server.port)
            s.sendall(frame(0x8, payload))
            opcode, got = read_frame(s)
            self.assertEqual(opcode, 0x8)
            self.assertEqual(struct.unpack("!H", got[:2])[0], answer, payload)
            s.close()

    def test_json_of_too_many_values_is_refused_before_a_tree_is_built(self):
        s = handshake(self.server.port)
        s.sendall(frame(0x1, b"[" + b",".join([b"1"] * 150000) + b"]"))
        s.settimeout(30)
        event = json.loads(read_frame(s)[1])
        self.assertEqual(event["TOKEN_CMD"], "TOKEN_CMD_INCORRECT_COMMAND")
        # 300 KB may hold 16,384 values and one more for each 128 bytes.
        self.assertIn("more than 18727 values", event["TOKEN_PARAM_EXCEPTION_CAUSE"])
        self.assertEqual(ask_raw(s, "TOKEN_CMD_GET_INTERFACE_VERSION")["TOKEN_PARAM_RETURN_CODE"], "0")
        s.close()


class Capacity(unittest.TestCase):
    """What a server spends on connections is bounded, and running short ends nobody's service."""

    def serve(self, **options):
        server = Server(**options).start()
        self.addCleanup(server.stop)
        return server

    def assert_serves(self, server, timeout=10):
        deadline = time.time() + timeout
        while True:
            try:
                s = handshake(server.port)
                self.assertEqual(ask_raw(s, "TOKEN_CMD_GET_INTERFACE_VERSION")["TOKEN_PARAM_RETURN_CODE"], "0")
                s.close()
                return
            except (OSError, EOFError, AssertionError):
                if time.time() > deadline or server.process.poll() is not None:
                    raise AssertionError("the server does not serve:\n" + server.stderr()[:3000])
                time.sleep(0.1)

    def test_a_connection_beyond_the_cap_is_closed_and_the_others_go_on(self):
        server = self.serve(env={"VTPAD_MAX_CONNECTIONS": "4"})
        clients = [handshake(server.port) for _ in range(4)]
        extra = socket.create_connection(("127.0.0.1", server.port), timeout=10)
        self.assertEqual(read_until_closed(extra), b"")
        for s in clients:
            self.assertEqual(ask_raw(s, "TOKEN_CMD_GET_INTERFACE_VERSION")["TOKEN_PARAM_RETURN_CODE"], "0")
        clients.pop().close()
        self.assert_serves(server)
        for s in clients:
            s.close()

    def test_a_connection_that_does_not_upgrade_within_10_s_is_closed(self):
        server = self.serve()
        upgraded = handshake(server.port)
        silent = socket.create_connection(("127.0.0.1", server.port), timeout=10)
        halfway = socket.create_connection(("127.0.0.1", server.port), timeout=10)
        halfway.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
        started = time.time()
        self.assertEqual(read_until_closed(silent, timeout=20), b"")
        self.assertEqual(read_until_closed(halfway, timeout=20), b"")
        self.assertLess(time.time() - started, 15)
        self.assertEqual(ask_raw(upgraded, "TOKEN_CMD_GET_INTERFACE_VERSION")["TOKEN_PARAM_RETURN_CODE"], "0")
        upgraded.close()

    def test_used_up_descriptors_neither_spin_nor_stop_the_server(self):
        # The hard limit too: the program raises its soft limit at start.
        server = self.serve(limits=[(resource.RLIMIT_NOFILE, 64, 64)])
        if server.sanitized():
            self.skipTest("the sanitizers' own checks need descriptors and misreport without them")
        clients = [socket.create_connection(("127.0.0.1", server.port), timeout=10) for _ in range(80)]
        time.sleep(0.5)
        before = server.cpu_seconds()
        time.sleep(2)
        self.assertLess(server.cpu_seconds() - before, 0.5, "the server spins while descriptors are used up")
        for s in clients:
            s.close()
        self.assert_serves(server)
        self.assertIsNone(server.process.poll(), server.stderr())
        server.assert_no_memory_fault()

    def test_idle_connections_fit_into_a_small_address_space(self):
        probe = self.serve()
        if probe.sanitized():
            self.skipTest("the address sanitizer reserves more address space than any limit here")
        with open(f"/proc/{probe.process.pid}/status") as f:
            size = int(next(line for line in f if line.startswith("VmSize:")).split()[1]) * 1024
        probe.stop()
        # Room for 200 idle connections at 2 MiB of address space each.
        server = self.serve(limits=[(resource.RLIMIT_AS, size + (400 << 20))])
        clients = [handshake(server.port) for _ in range(200)]
        for s in clients[::50]:
            self.assertEqual(ask_raw(s, "TOKEN_CMD_GET_INTERFACE_VERSION")["TOKEN_PARAM_RETURN_CODE"], "0")
        for s in clients:
            s.close()
        self.assert_serves(server)


class Pads(ServerCase):
    def test_second_client_gets_minus_6_while_the_first_holds_the_pad(self):
        async def go():
            async with websockets.connect(self.server.url()) as first, \
                    websockets.connect(self.server.url()) as second:
                found = await self.ask(first, "TOKEN_CMD_SEARCH_FOR_PADS")
                self.assertEqual(found["TOKEN_PARAM_RETURN_CODE"], "0")
                opened = await self.ask(first, "TOKEN_CMD_OPEN_PAD", TOKEN_PARAM_PAD_INDEX="0")
                self.assertEqual(opened["TOKEN_PARAM_RETURN_CODE"], "0")
                blocked = await self.ask(second, "TOKEN_CMD_SEARCH_FOR_PADS")
                self.assertEqual(blocked["TOKEN_PARAM_RETURN_CODE"], "-6")
                version = await self.ask(second, "TOKEN_CMD_GET_INTERFACE_VERSION")
                self.assertEqual(version["TOKEN_PARAM_RETURN_CODE"], "0")
            # The pad is free again once its holder has gone.
            async with websockets.connect(self.server.url()) as third:
                found = await self.ask(third, "TOKEN_CMD_SEARCH_FOR_PADS")
                self.assertEqual(found["TOKEN_PARAM_RETURN_CODE"], "0")
        self.run_async(go())

    def test_unplug_while_another_client_pipelines_and_the_holder_switches_its_version(self):
        """The driver's thread sends pen points and the unplug while the I/O thread switches the
        holder's interface version and turns a pipelining client away until the pad is gone."""
        async def go():
            async with websockets.connect(self.server.url()) as first, \
                    websockets.connect(self.server.url()) as second:
                self.assertEqual((await self.ask(first, "TOKEN_CMD_SEARCH_FOR_PADS"))["TOKEN_PARAM_RETURN_CODE"], "0")
                opened = await self.ask(first, "TOKEN_CMD_OPEN_PAD", TOKEN_PARAM_PAD_INDEX="0")
                self.assertEqual(opened["TOKEN_PARAM_RETURN_CODE"], "0")
                started = await self.ask(first, "TOKEN_CMD_SIGNATURE_START")
                self.assertEqual(started["TOKEN_PARAM_RETURN_CODE"], "0")
                loop = asyncio.get_running_loop()
                points = [[100 + i % 300, 150 + i % 80, 400, i] for i in range(400)]
                pen = loop.run_in_executor(None, pad_control, self.server, {"cmd": "pen", "points": points})
                for i in range(100):
                    await first.send(request("TOKEN_CMD_SET_INTERFACE_VERSION",
                                             TOKEN_PARAM_VERSION=("1.3.0.0", "3.1.0.0")[i % 2]))
                events = switched = 0
                while switched < 100 or events < 400:
                    message = json.loads(await first.recv())
                    if message.get("TOKEN_CMD") == "TOKEN_CMD_SIGNATURE_POINT":
                        events += 1
                    elif message.get("TOKEN_CMD_ORIGIN") == "TOKEN_CMD_SET_INTERFACE_VERSION":
                        self.assertEqual(message["TOKEN_PARAM_RETURN_CODE"], "0")
                        switched += 1
                self.assertEqual((await pen)["ok"], True)

                for _ in range(800):
                    await second.send(request("TOKEN_CMD_SIGNATURE_CANCEL"))
                unplug = loop.run_in_executor(None, pad_control, self.server, {"cmd": "disconnect", "index": 0})
                codes = [json.loads(await second.recv())["TOKEN_PARAM_RETURN_CODE"] for _ in range(800)]
                self.assertEqual((await unplug)["ok"], True)
                while json.loads(await first.recv()).get("TOKEN_CMD") != "TOKEN_CMD_DISCONNECT":
                    pass
                # Turned away while the pad is held, told there is none once it is gone: never back.
                self.assertEqual(set(codes) - {"-6", "-5"}, set())
                self.assertEqual(codes, sorted(codes, key=lambda code: code == "-5"))
                after = await self.ask(second, "TOKEN_CMD_SIGNATURE_CANCEL")
                self.assertEqual(after["TOKEN_PARAM_RETURN_CODE"], "-5")
        self.run_async(go())


class Signing(unittest.TestCase):
    """A pad configured for the test: signing from the page's point of view."""

    def start_server(self, pad):
        self.server = Server()
        config = os.path.join(self.server.root, "pads.json")
        with open(config, "w", encoding="utf-8") as f:
            json.dump({"pads": [pad]}, f, ensure_ascii=False)
        self.server.env["VTPADSIM_CONFIG"] = config
        self.server.start()
        self.addCleanup(self.server.stop)

    async def ask(self, ws, cmd, **params):
        """The answer to one request; the events that come first are passed over."""
        await ws.send(request(cmd, **params))
        while True:
            message = json.loads(await ws.recv())
            if message.get("TOKEN_CMD_ORIGIN") == cmd:
                return message

    async def sign(self, ws, points):
        """Opens the pad, signs the points and confirms; the point events the page received."""
        self.assertEqual((await self.ask(ws, "TOKEN_CMD_SEARCH_FOR_PADS"))["TOKEN_PARAM_RETURN_CODE"], "0")
        self.assertEqual((await self.ask(ws, "TOKEN_CMD_OPEN_PAD", TOKEN_PARAM_PAD_INDEX="0"))["TOKEN_PARAM_RETURN_CODE"], "0")
        self.assertEqual((await self.ask(ws, "TOKEN_CMD_SIGNATURE_START"))["TOKEN_PARAM_RETURN_CODE"], "0")
        loop = asyncio.get_running_loop()
        answer = await loop.run_in_executor(None, pad_control, self.server, {"cmd": "pen", "points": points})
        self.assertEqual(answer, {"ok": True})
        events = []
        while len(events) < len(points):
            message = json.loads(await asyncio.wait_for(ws.recv(), 10))
            if message.get("TOKEN_CMD") == "TOKEN_CMD_SIGNATURE_POINT":
                events.append(message["TOKEN_PARAM_POINT"])
        self.assertEqual((await self.ask(ws, "TOKEN_CMD_SIGNATURE_CONFIRM"))["TOKEN_PARAM_RETURN_CODE"], "0")
        return events

    def test_the_last_pixel_reaches_the_page_on_the_display(self):
        """A page that never sets its version gets three units a pixel: 1919 is the last of 640 pixels."""
        self.start_server({"type": 11})

        async def go():
            async with websockets.connect(self.server.url()) as ws:
                events = await self.sign(ws, [[639.999, 479.999, 500, 0], [639.999, 479.999, 0, 4]])
                self.assertEqual([(e["x"], e["y"]) for e in events], [("1919", "1439"), ("1919", "1439")])
        asyncio.run(asyncio.wait_for(go(), 30))

    def test_a_serial_of_accented_letters_signs(self):
        """Nine letters take 18 bytes of UTF-8, and still fit the 16 characters of the signature's pad id."""
        self.start_server({"type": 11, "serial": "ÄÄÄÄÄÄÄÄÄ"})

        async def go():
            async with websockets.connect(self.server.url()) as ws:
                await self.sign(ws, [[100, 200, 500, 0], [150, 220, 500, 8], [200, 200, 0, 16]])
                sign_data = await self.ask(ws, "TOKEN_CMD_SIGNATURE_SIGN_DATA")
                self.assertEqual(sign_data["TOKEN_PARAM_RETURN_CODE"], "0")
                self.assertGreater(len(base64.b64decode(sign_data["TOKEN_PARAM_SIGNATURE_SIGN_DATA"], validate=True)), 16)
                image = await self.ask(ws, "TOKEN_CMD_SIGNATURE_IMAGE", TOKEN_PARAM_FILE_TYPE="1")
                self.assertEqual(image["TOKEN_PARAM_RETURN_CODE"], "0")
                self.assertTrue(base64.b64decode(image["TOKEN_PARAM_FILE"], validate=True).startswith(b"\x89PNG"))
        asyncio.run(asyncio.wait_for(go(), 30))


class Tls(ServerCase):
    tls = "right"

    def test_wss_request_and_plain_client_refused(self):
        async def go():
            context = self.server.tls_context()
            for host in ("localhost", "127.0.0.1"):
                async with websockets.connect(self.server.url("wss", host), ssl=context) as ws:
                    text = request("TOKEN_CMD_GET_INTERFACE_VERSION")
                    await ws.send([text[:10], text[10:]])
                    self.assertEqual(json.loads(await ws.recv())["TOKEN_PARAM_VERSION"], "3.1.0.0")
                    await asyncio.wait_for(await ws.ping(b"tls"), 10)
                    big = await self.ask(ws, "TOKEN_CMD_SIGNATURE_START", TOKEN_PARAM_FILLER="z" * 200000)
                    self.assertEqual(big["TOKEN_PARAM_RETURN_CODE"], "-5")
            with self.assertRaises(Exception):
                async with websockets.connect(self.server.url(), open_timeout=5) as ws:
                    await ws.send(request("TOKEN_CMD_GET_INTERFACE_VERSION"))
                    await ws.recv()
        self.run_async(go())


    def test_pen_events_over_tls_while_requests_go_on(self):
        """Pad events are written from the driver's thread while the I/O thread reads the TLS stream."""
        async def go():
            context = self.server.tls_context()
            async with websockets.connect(self.server.url("wss", "localhost"), ssl=context) as ws:
                self.assertEqual((await self.ask(ws, "TOKEN_CMD_SEARCH_FOR_PADS"))["TOKEN_PARAM_RETURN_CODE"], "0")
                opened = await self.ask(ws, "TOKEN_CMD_OPEN_PAD", TOKEN_PARAM_PAD_INDEX="0")
                self.assertEqual(opened["TOKEN_PARAM_RETURN_CODE"], "0")
                started = await self.ask(ws, "TOKEN_CMD_SIGNATURE_START")
                self.assertEqual(started["TOKEN_PARAM_RETURN_CODE"], "0")
                points = [[100 + i % 300, 150 + i % 80, 400, i] for i in range(400)]
                loop = asyncio.get_running_loop()
                pen = loop.run_in_executor(None, pad_control, self.server, {"cmd": "pen", "points": points})
                events = replies = 0
                for _ in range(20):
                    await ws.send(request("TOKEN_CMD_GET_INTERFACE_VERSION"))
                while replies < 20 or events < 400:
                    message = json.loads(await ws.recv())
                    if message.get("TOKEN_CMD") == "TOKEN_CMD_SIGNATURE_POINT":
                        events += 1
                    elif message.get("TOKEN_CMD_ORIGIN") == "TOKEN_CMD_GET_INTERFACE_VERSION":
                        replies += 1
                self.assertEqual((await pen)["ok"], True)
                self.assertEqual((events, replies), (400, 20))
        self.run_async(go())


class TlsFiles(unittest.TestCase):
    def test_certificate_without_key_leaves_tls_off(self):
        server = Server(tls="right")
        os.remove(os.path.join(server.bin, "serverkey.pem"))
        server.start()
        try:
            async def go():
                async with websockets.connect(server.url()) as ws:
                    await ws.send(request("TOKEN_CMD_GET_INTERFACE_VERSION"))
                    self.assertEqual(json.loads(await ws.recv())["TOKEN_PARAM_RETURN_CODE"], "0")
            asyncio.run(asyncio.wait_for(go(), 30))
        finally:
            server.stop()


class Program(unittest.TestCase):
    def test_wrong_pass_phrase_shows_the_box_and_ends(self):
        server = Server(tls="not-the-right-one").start(wait=False)
        try:
            self.assertEqual(server.wait(), 0)
            self.assertIn("EXCEPTION: in independent_main(),  what: use_private_key_file: bad decrypt\n\n",
                          server.stderr())
            self.assertIn("The password for the private key:", server.stderr())
            self.assertIn('of server certificate "127.0.0.1"', server.stderr())
            self.assertNotIn("Server has been started.", server.stdout())
        finally:
            server.stop()

    def test_second_instance_is_refused(self):
        first = Server().start()
        second = Server(runtime=first.runtime)
        try:
            second.start(wait=False)
            self.assertEqual(second.wait(), 0)
            self.assertEqual(second.server_stderr(), "Server: Only One Running Instance is allowed\n")
            self.assertIsNone(first.process.poll())
        finally:
            second.stop()
            first.stop()

    def test_sigterm_and_close_request_end_the_program(self):
        for how in ("SIGTERM", "close request"):
            server = Server().start()
            try:
                async def connected():
                    async with websockets.connect(server.url()) as ws:
                        await ws.send(request("TOKEN_CMD_GET_INTERFACE_VERSION"))
                        await ws.recv()
                        if how == "SIGTERM":
                            server.process.send_signal(signal.SIGTERM)
                        else:
                            with socket.socket(socket.AF_UNIX) as s:
                                s.connect(server.window_socket())
                                s.sendall(b"16 0 0\n")
                        self.assertEqual(server.wait(), 0)
                asyncio.run(asyncio.wait_for(connected(), 30))
                self.assertFalse(os.path.exists(server.window_socket()), how)
                self.assertEqual(server.stderr(), "", how)
            finally:
                server.stop()

    def test_three_arguments_give_up_after_1002_attempts(self):
        server = Server(args=["a", "b", "c"]).start(wait=False)
        try:
            self.assertEqual(server.wait(), 0)
            self.assertEqual(server.stdout().count("Server is starting up...\n"), 1002)
            self.assertTrue(server.stdout().endswith("Server: exceptions_counter > 1000\n\n"))
            self.assertEqual(server.stderr().count("EXCEPTION: in independent_main(),  what: "), 1002)
            self.assertFalse(os.path.exists(server.window_socket()))
        finally:
            server.stop()

    def test_version_is_answered_from_a_folder_longer_than_a_windows_path(self):
        # Windows paths ran to 260 characters; this system's run to 4,096 bytes.
        server = Server(bin_under=os.path.join(*["an-installation-folder"] * 14)).start()
        try:
            self.assertGreater(len(os.path.join(server.bin, "VTPadServer")), 320)

            async def go():
                async with websockets.connect(server.url()) as ws:
                    await ws.send(request("TOKEN_CMD_GET_SERVER_VERSION"))
                    return json.loads(await ws.recv())
            reply = asyncio.run(asyncio.wait_for(go(), 30))
            self.assertEqual(reply["TOKEN_PARAM_RETURN_CODE"], "0", reply)
            self.assertRegex(reply["TOKEN_PARAM_VERSION"], r"^\d+\.\d+\.\d+\.\d+$")
            self.assertEqual(reply["TOKEN_PARAM_OS"], os.uname().sysname)
        finally:
            server.stop()

    def test_unresolvable_port_is_reported(self):
        server = Server(args=["0.0.0.0", "no-such-port-name", "DontRemoveOldCACert"])
        server.start(wait=False)
        try:
            deadline = time.time() + START_TIMEOUT
            while "EXCEPTION: in independent_main()" not in server.stderr() and time.time() < deadline:
                time.sleep(0.05)
            self.assertIn("EXCEPTION: in independent_main(),  what: ", server.stderr())
            self.assertIn("Server address: 0.0.0.0\nServer port: no-such-port-name\n", server.stdout())
        finally:
            server.stop()


if __name__ == "__main__":
    run_tests("--binary", "--scripts")
