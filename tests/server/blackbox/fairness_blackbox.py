#!/usr/bin/python3
"""Black-box tests: no page can cut off, starve or exhaust the server for the other pages.

usage: fairness_blackbox.py --binary PATH --scripts DIR [unittest arguments...]
Every server runs as in server_blackbox.py: a private folder, runtime folder and free port.
"""
import asyncio
import json
import os
import resource
import select
import socket
import ssl
import statistics
import struct
import sys
import threading
import time
import unittest

import websockets

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_blackbox as base  # noqa: E402
from server_blackbox import (Server, ask_raw, frame, handshake, pad_control, read_frame,  # noqa: E402
                             read_until_closed, request, run_tests, send_large_requests)

VERSION_REQUEST = frame(0x1, request("TOKEN_CMD_GET_INTERFACE_VERSION").encode())


def resident_bytes(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(next(line for line in f if line.startswith("VmRSS:")).split()[1]) * 1024


def close_of(s):
    """The status and reason of the close frame that ends what the server sends."""
    while True:
        opcode, payload = read_frame(s)
        if opcode == 0x8:
            return struct.unpack("!H", payload[:2])[0], payload[2:].decode()


def socket_count(pid):
    """The sockets that the process holds open: its connections, its listener and a few of its own."""
    count = 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            count += os.readlink(f"/proc/{pid}/fd/{fd}").startswith("socket:")
        except OSError:
            pass  # closed meanwhile
    return count


def raise_own_descriptor_limit(needed):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < needed:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, needed), hard))


def in_parallel(work, cases):
    """Runs `work(case)` for every case on threads of its own; the outcomes, or the exceptions, in order."""
    outcomes = [None] * len(cases)

    def run(i):
        try:
            outcomes[i] = work(cases[i])
        except Exception as e:  # reported by the caller, beside the other cases' outcomes
            outcomes[i] = e
    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(cases))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return outcomes


def wait_for_fewer_sockets(pid, sockets, patience):
    """Seconds until process `pid` holds no more than `sockets` sockets; None after `patience`."""
    started = time.monotonic()
    while socket_count(pid) > sockets:
        if time.monotonic() - started > patience:
            return None
        time.sleep(0.05)
    return time.monotonic() - started


class TlsRecords:
    """A TLS client that decides how the bytes of its records travel: what it writes becomes
    records at once, and `send_raw` hands their bytes to the socket at any pace."""

    def __init__(self, port, context):
        self.s = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.incoming, self.outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
        self.tls = context.wrap_bio(self.incoming, self.outgoing, server_hostname="localhost")
        while True:
            try:
                self.tls.do_handshake()
                break
            except ssl.SSLWantReadError:
                self.flush()
                self.incoming.write(self.s.recv(65536))
        self.flush()

    def records(self, data):
        """The bytes on the wire of `data`, one record per 16 KiB."""
        self.tls.write(data)
        return self.outgoing.read()

    def flush(self):
        self.s.sendall(self.outgoing.read())

    def send(self, data):
        self.s.sendall(self.records(data))

    def recv(self, n):
        while True:
            try:
                return self.tls.read(n)
            except ssl.SSLWantReadError:
                chunk = self.s.recv(65536)
                if not chunk:
                    return b""
                self.incoming.write(chunk)

    def upgrade(self):
        self.send(b"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
        reply = b""
        while not reply.endswith(b"\r\n\r\n"):
            chunk = self.recv(1)
            assert chunk, reply
            reply += chunk
        assert reply.startswith(b"HTTP/1.1 101 "), reply
        return self


class ServedCase(unittest.TestCase):
    def serve(self, **options):
        server = Server(**options).start()
        self.addCleanup(server.stop)
        return server

    def assert_serves(self, server, tls=None):
        s = handshake(server.port, tls=tls)
        self.assertEqual(ask_raw(s, "TOKEN_CMD_GET_INTERFACE_VERSION")["TOKEN_PARAM_RETURN_CODE"], "0")
        s.close()
        self.assertIsNone(server.process.poll())
        server.assert_no_memory_fault()


class Fairness(ServedCase):
    def test_pages_that_read_are_not_closed_for_what_others_leave_unread(self):
        server = self.serve()
        hoarders = []
        for _ in range(6):
            s = handshake(server.port)
            s.settimeout(None)  # a server built with sanitizers reads slowly
            # A fixed buffer: the system's own tuning would take tens of megabytes off the server.
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 256 << 10)
            hoarders.append(s)
        pingers = [handshake(server.port) for _ in range(4)]
        senders = [threading.Thread(target=send_large_requests, args=(s, 200), daemon=True) for s in hoarders]
        for sender in senders:
            sender.start()
        stop_pinging = threading.Event()

        def ping(s):
            # Pongs a few bytes long fill whatever room the large replies leave.
            while not stop_pinging.wait(0.002):
                try:
                    s.sendall(frame(0x9, b"p" * 100) * 50)
                except OSError:
                    return
        pinging = [threading.Thread(target=ping, args=(s,), daemon=True) for s in pingers]
        for thread in pinging:
            thread.start()

        async def reading_page():
            answered = 0
            async with websockets.connect(server.url(), max_size=None) as ws:
                # On until well after the last large request has arrived and been answered.
                while any(sender.is_alive() for sender in senders):
                    answered += await self.ask_version(ws)
                ending = time.time() + 5
                while time.time() < ending:
                    answered += await self.ask_version(ws)
            return answered

        async def pages():
            return await asyncio.gather(*(reading_page() for _ in range(4)))
        try:
            answered = asyncio.run(asyncio.wait_for(pages(), 250))
        finally:
            stop_pinging.set()
            for thread in pinging:
                thread.join(10)
        self.assertTrue(all(n >= 3 for n in answered), answered)
        # The hoarders gave way instead: some of them were ended, each with 1008 when it still
        # reads the close frame.
        outcomes = [self.outcome(s, 200) for s in hoarders]
        self.assertTrue(any(what != "served" for what, _ in outcomes), outcomes)
        for what, detail in outcomes:
            if what == "closed":
                self.assertEqual(detail, (1008, "client does not read its messages"))
        for s in hoarders + pingers:
            s.close()
        self.assert_serves(server)

    async def ask_version(self, ws):
        await ws.send(request("TOKEN_CMD_GET_INTERFACE_VERSION"))
        self.assertEqual(json.loads(await ws.recv())["TOKEN_PARAM_RETURN_CODE"], "0")
        await asyncio.sleep(0.01)
        return 1

    @staticmethod
    def outcome(s, replies):
        """How a client's stream ends: all its replies ("served"), a close frame ("closed", its
        status and reason) or the end of the connection ("ended", the replies before it)."""
        s.settimeout(30)
        got = 0
        try:
            while got < replies:
                opcode, payload = read_frame(s)
                if opcode == 0x8:
                    return "closed", (struct.unpack("!H", payload[:2])[0], payload[2:].decode())
                got += 1
        except (EOFError, ConnectionResetError):
            return "ended", got
        return "served", got

    def test_pipelining_pages_do_not_hold_up_another(self):
        server = self.serve()
        busy = [handshake(server.port) for _ in range(2)]
        stop = threading.Event()

        def pipeline(s):
            burst = VERSION_REQUEST * 20000
            while not stop.is_set():
                try:
                    s.sendall(burst)
                except OSError:
                    return

        def take_replies(s):
            s.settimeout(30)
            while not stop.is_set():
                try:
                    if not s.recv(1 << 20):
                        return
                except OSError:
                    return
        threads = [threading.Thread(target=work, args=(s,), daemon=True) for s in busy for work in (pipeline, take_replies)]
        for thread in threads:
            thread.start()
        try:
            time.sleep(0.5)
            neighbour = handshake(server.port)
            rounds = []
            for _ in range(30):
                started = time.perf_counter()
                self.assertEqual(ask_raw(neighbour, "TOKEN_CMD_GET_INTERFACE_VERSION")["TOKEN_PARAM_RETURN_CODE"], "0")
                rounds.append(time.perf_counter() - started)
            neighbour.close()
        finally:
            stop.set()
            for s in busy:
                s.shutdown(socket.SHUT_RDWR)
            for thread in threads:
                thread.join(30)
            for s in busy:
                s.close()
        # Far below the whole read of a busy neighbour that the server once took in one turn;
        # bench_server measures the figure itself.
        self.assertLess(statistics.median(rounds), 0.025, sorted(rounds))
        self.assert_serves(server)


def big_request(size):
    """A request of exactly `size` bytes that the server answers."""
    head = request("TOKEN_CMD_GET_INTERFACE_VERSION", TOKEN_PARAM_FILLER="")[:-2]
    return (head + "x" * (size - len(head) - 2) + '"}').encode()


class Incoming(ServedCase):
    def test_incomplete_messages_of_all_connections_together_are_bounded(self):
        server = self.serve()
        size = 24 << 20
        message = frame(0x1, big_request(size))
        clients = []
        for _ in range(6):
            s = handshake(server.port)
            s.settimeout(300)
            s.sendall(message[:-1000])
            clients.append(s)
        # Five such messages fit beside each other; the one that would pass the bound closes
        # its own connection.
        readable, _, _ = select.select(clients, [], [], 20)
        self.assertEqual(len(readable), 1)
        refused = readable[0]
        self.assertEqual(close_of(refused), (1009, "no room for the message while others are incomplete"))
        self.assertEqual(read_until_closed(refused), b"")
        clients.remove(refused)
        # The others go on: completed messages are answered and make room for another. A
        # server built with sanitizers takes its time over 24 MiB of JSON.
        for s in clients:
            s.settimeout(300)
            s.sendall(message[-1000:])
        for s in clients:
            self.assertEqual(json.loads(read_frame(s)[1])["TOKEN_PARAM_RETURN_CODE"], "0")
        latest = handshake(server.port)
        latest.settimeout(300)
        latest.sendall(message)
        self.assertEqual(json.loads(read_frame(latest)[1])["TOKEN_PARAM_RETURN_CODE"], "0")
        for s in clients + [latest]:
            s.close()
        self.assert_serves(server)

    def test_a_message_not_completed_in_time_closes_its_connection(self):
        server = self.serve()
        stalled = handshake(server.port)
        stalled.sendall(frame(0x1, big_request(1 << 20))[:4000])
        dribbling = handshake(server.port)
        started = time.time()
        # A client that sends its messages piece by piece, each quickly enough, stays.
        while time.time() - started < 13:
            wire = VERSION_REQUEST
            dribbling.sendall(wire[:20])
            time.sleep(0.2)
            dribbling.sendall(wire[20:] + wire[:5])
            time.sleep(0.2)
            dribbling.sendall(wire[5:])
            self.assertEqual(json.loads(read_frame(dribbling)[1])["TOKEN_PARAM_RETURN_CODE"], "0")
            self.assertEqual(json.loads(read_frame(dribbling)[1])["TOKEN_PARAM_RETURN_CODE"], "0")
        stalled.settimeout(10)
        self.assertEqual(close_of(stalled), (1008, "message not completed in time"))
        self.assertEqual(read_until_closed(stalled), b"")
        dribbling.close()
        self.assert_serves(server)

    def test_a_steady_upload_completes_however_long_it_takes(self):
        """12 MiB at 1 MiB/s in pieces of 4 KiB, over ws and wss at once: the message takes
        longer than the server waits for one whose bytes have stopped, but its bytes never stop
        that long."""
        servers = [(self.serve(), None)]
        tls_server = self.serve(tls="right")
        servers.append((tls_server, tls_server.tls_context()))
        wire = frame(0x1, big_request(12 << 20), mask=b"")
        outcomes = {}

        def upload(server, tls):
            try:
                s = handshake(server.port, tls=tls)
                s.settimeout(120)
                piece = 4 << 10
                started = time.monotonic()
                for i, at in enumerate(range(0, len(wire), piece)):
                    time.sleep(max(0.0, started + i / 256 - time.monotonic()))
                    s.sendall(wire[at:at + piece])
                opcode, payload = read_frame(s)
                outcomes[tls is not None] = (opcode, json.loads(payload)["TOKEN_PARAM_RETURN_CODE"] if opcode == 1 else
                                             payload)
                s.close()
            except Exception as e:  # reported below, with the other upload's outcome
                outcomes[tls is not None] = repr(e)
        uploads = [threading.Thread(target=upload, args=server) for server in servers]
        for thread in uploads:
            thread.start()
        for thread in uploads:
            thread.join()
        self.assertEqual(outcomes, {False: (1, "0"), True: (1, "0")})
        for server, tls in servers:
            self.assert_serves(server, tls)

    def test_bytes_of_a_tls_record_that_arrive_slowly_count_as_they_arrive(self):
        """The middle of a message is one record of 16 KB sent at 1,200 bytes a second: it is
        complete only after 13 s, but its bytes never stop for 10 s."""
        server = self.serve(tls="right")
        client = TlsRecords(server.port, server.tls_context()).upgrade()
        wire = frame(0x1, big_request(18000))
        client.send(wire[:1000])
        slow = client.records(wire[1000:17000])
        for at in range(0, len(slow), 600):
            time.sleep(0.5)
            client.s.sendall(slow[at:at + 600])
        client.send(wire[17000:])
        opcode, payload = read_frame(client)
        self.assertEqual(opcode, 0x1, payload[:100])
        self.assertEqual(json.loads(payload)["TOKEN_PARAM_RETURN_CODE"], "0")
        client.s.close()
        self.assert_serves(server, server.tls_context())

    def test_messages_that_come_too_slowly_give_way_to_a_request_that_waits_for_room(self):
        """Four messages of 32 MiB fill the bound but for their last 100 bytes, which come one
        every 9 s: they keep within the limit on silence, and fall behind the pace."""
        server = self.serve()
        declared = 32 << 20
        head = bytes([0x81, 0x80 | 127]) + struct.pack("!Q", declared) + b"\0\0\0\0"
        dribblers, last_sent = [], []
        for _ in range(4):
            s = handshake(server.port)
            s.settimeout(300)  # a server built with sanitizers takes its time over 32 MiB
            s.sendall(head + b" " * (declared - 100))
            dribblers.append(s)
            last_sent.append(time.monotonic())
        time.sleep(1)  # the server takes what waits in its socket buffers
        page = handshake(server.port)
        page.settimeout(60)
        # While they still keep the pace, the page's request finds no room, as before. (A server
        # built with sanitizers may take longer over the four than they have.)
        if not server.instrumented():
            page.sendall(frame(0x1, big_request(1 << 20)))
            self.assertEqual(close_of(page), (1009, "no room for the message while others are incomplete"))
        page.close()
        # A byte each, some 9 s after the one before, twice.
        for _ in range(2):
            for i, s in enumerate(dribblers):
                time.sleep(max(0.0, last_sent[i] + 8.5 - time.monotonic()))
                s.sendall(b" ")
                last_sent[i] = time.monotonic()
        page = handshake(server.port)
        page.settimeout(60)
        page.sendall(frame(0x1, big_request(1 << 20)))
        opcode, payload = read_frame(page)
        self.assertEqual(opcode, 0x1, payload[:100])
        self.assertEqual(json.loads(payload)["TOKEN_PARAM_RETURN_CODE"], "0")
        # Those that gave way were told why; at least one had to.
        gave_way = 0
        for s in dribblers:
            readable, _, _ = select.select([s], [], [], 0.5)
            if readable:
                self.assertEqual(close_of(s), (1008, "message too slow while others wait for room"))
                gave_way += 1
        self.assertGreater(gave_way, 0)
        for s in dribblers + [page]:
            s.close()
        self.assert_serves(server)

    def test_read_buffers_of_idle_connections_shrink(self):
        server = self.serve()
        if server.sanitized():
            self.skipTest("the address sanitizer keeps freed memory in quarantine")
        before = resident_bytes(server.process.pid)
        clients = []
        for _ in range(100):
            s = handshake(server.port)
            s.sendall(frame(0x1, big_request(2 << 20)))
            self.assertEqual(json.loads(read_frame(s)[1])["TOKEN_PARAM_RETURN_CODE"], "0")
            clients.append(s)
        time.sleep(1.5)
        grown = resident_bytes(server.process.pid) - before
        # 100 buffers of 1 MiB would stay if they kept the size of their largest read.
        self.assertLess(grown, 50 << 20, grown)
        for s in clients:
            s.close()
        self.assert_serves(server)


class Outgoing(ServedCase):
    """Clients that take none of the replies they asked for fill the server's write budget: the
    pages that read go on, and the clients that take nothing are closed and give back what
    they held. A server built with sanitizers takes minutes over the whole budget: there the
    clients hold less, and the tests show the rest, that the pages go on and the clients that
    take nothing are closed."""

    def connect(self, server, tls, **options):
        s = handshake(server.port, tls=tls, **options)
        s.settimeout(120)  # a server built with sanitizers takes its time over large messages
        self.addCleanup(s.close)
        return s

    def fill_with_non_readers(self, server, tls, count, reply_size):
        """`count` clients with small receive buffers that each ask for one reply of
        `reply_size` bytes on the wire and take none of it; returned once every reply has begun
        to arrive, that is, once the server has queued it."""
        probe = self.connect(server, tls)
        probe.sendall(frame(0x1, request("H").encode()))
        around_a_letter = len(read_frame(probe)[1]) - 1
        probe.close()
        message = frame(0x1, request("H" * (reply_size - 10 - around_a_letter)).encode(), mask=b"")
        holders = []
        for _ in range(count):
            s = self.connect(server, tls, receive_buffer=4096)
            s.sendall(message)
            holders.append(s)
        waiting = list(holders)
        deadline = time.time() + 240
        while waiting:
            self.assertLess(time.time(), deadline, "replies never began")
            readable, _, _ = select.select(waiting, [], [], 10)
            for s in readable:
                waiting.remove(s)
        return holders

    pen_time = 0

    def sign(self, server, signer, points):
        """Pen points from the pad: the point events the signing page receives."""
        pen = [[100 + i, 150, 400, self.pen_time + i * 5] for i in range(points)]
        self.pen_time += points * 5
        answer = pad_control(server, {"cmd": "pen", "points": pen})
        assert answer == {"ok": True}, answer
        events = 0
        while events < points:
            opcode, payload = read_frame(signer)
            assert opcode == 0x1, (opcode, payload[:100])
            events += json.loads(payload).get("TOKEN_CMD") == "TOKEN_CMD_SIGNATURE_POINT"
        return events

    def wait_until_closed(self, server, sockets, serve_meanwhile):
        """Until the server holds no more sockets than `sockets`, running `serve_meanwhile` between looks."""
        deadline = time.time() + 120
        serve_meanwhile()
        while socket_count(server.process.pid) > sockets:
            self.assertLess(time.time(), deadline, "clients that take nothing were never closed")
            time.sleep(0.2)
            serve_meanwhile()

    def replies_stuck_in_flight(self, tls_files):
        server = self.serve(tls=tls_files)
        tls = server.tls_context() if tls_files else None
        signer = self.connect(server, tls)
        for cmd, params in (("TOKEN_CMD_SEARCH_FOR_PADS", {}), ("TOKEN_CMD_OPEN_PAD", {"TOKEN_PARAM_PAD_INDEX": "0"}),
                            ("TOKEN_CMD_SIGNATURE_START", {})):
            self.assertEqual(ask_raw(signer, cmd, **params)["TOKEN_PARAM_RETURN_CODE"], "0", cmd)
        readers = [self.connect(server, tls) for _ in range(2)]
        sockets = socket_count(server.process.pid)
        # Eight replies, each handed to its socket whole, that fill the budget to 104 bytes
        # short of it: no reply of another page fits beside them.
        holders_count, reply_size = (4, 8 << 20) if server.instrumented() else (8, ((256 << 20) - 104) // 8)
        holders = self.fill_with_non_readers(server, tls, holders_count, reply_size)

        def serve_the_pages_that_read():
            for reader in readers:
                self.assertEqual(ask_raw(reader, "TOKEN_CMD_GET_INTERFACE_VERSION")["TOKEN_PARAM_RETURN_CODE"], "0")
            self.assertEqual(self.sign(server, signer, 10), 10)
        self.wait_until_closed(server, sockets, serve_the_pages_that_read)
        # Each was closed before its reply was out, and the pages go on.
        for s in holders:
            self.assertLess(len(read_until_closed(s, 60)), reply_size)
        serve_the_pages_that_read()
        self.assertEqual(ask_raw(signer, "TOKEN_CMD_SIGNATURE_CONFIRM")["TOKEN_PARAM_RETURN_CODE"], "0")
        self.assert_serves(server, tls)

    def test_replies_stuck_in_flight_close_their_own_clients_not_the_pages_that_read(self):
        self.replies_stuck_in_flight(None)

    def test_replies_stuck_in_flight_over_tls(self):
        self.replies_stuck_in_flight("right")

    def ask_for_reply(self, s, reply_size):
        """Asks for a reply of about `reply_size` bytes: the command's name, echoed."""
        s.sendall(frame(0x1, request("H" * reply_size).encode(), mask=b""))

    def reply_head(self, s):
        """Reads the head of the reply's frame (a 64-bit length): what it took, and the whole
        frame's size."""
        head = b""
        while len(head) < 10:
            head += s.recv(10 - len(head))
        return len(head), 10 + struct.unpack("!Q", head[2:])[0]

    def test_a_page_that_reads_slowly_but_steadily_keeps_its_connection(self):
        """A reply of 20 MB taken at 16 KiB a second for 30 s, over ws and wss at once: the
        server's writes wait for room far longer than its limit, but the client takes bytes
        all the time. Then it takes the rest at once, all of it."""
        tls_server = self.serve(tls="right")
        cases = [(self.serve(), None), (tls_server, tls_server.tls_context())]

        def read_slowly(case):
            server, tls = case
            sockets = socket_count(server.process.pid)
            s = self.connect(server, tls)
            self.ask_for_reply(s, 20_000_000)
            taken, whole = self.reply_head(s)
            started = time.monotonic()
            for second in range(1, 31):
                time.sleep(max(0.0, started + second - time.monotonic()))
                want = 16 << 10
                while want:
                    chunk = s.recv(want)
                    if not chunk:
                        return f"closed after {time.monotonic() - started:.1f} s and {taken} bytes"
                    want -= len(chunk)
                    taken += len(chunk)
            # What its receive buffer holds could hide a close: the server's sockets show it.
            if socket_count(server.process.pid) <= sockets:
                return f"closed within 30 s, after {taken} bytes"
            while taken < whole:
                chunk = s.recv(1 << 20)
                if not chunk:
                    return f"closed at the end, after {taken} of {whole} bytes"
                taken += len(chunk)
            return "kept"
        self.assertEqual(in_parallel(read_slowly, cases), ["kept", "kept"])
        for server, tls in cases:
            self.assert_serves(server, tls)

    def test_clients_that_take_nothing_give_way_before_a_page_that_reads_slowly(self):
        """A page takes its reply of 33 MB at 128 KiB a second while sixty clients that take
        nothing ask for 4.4 MB each: more than the write budget together. Those give way, and
        the page gets all of its reply."""
        server = self.serve()
        if server.sanitized():
            self.skipTest("a server built with the address sanitizer takes minutes over the whole budget")
        page = self.connect(server, None)
        self.ask_for_reply(page, 33_000_000)
        head_taken, whole = self.reply_head(page)
        taken = [head_taken]
        reading = threading.Event()
        reading.set()

        def read_slowly():
            while reading.is_set():
                chunk = page.recv(16 << 10)
                if not chunk:
                    return
                taken[0] += len(chunk)
                time.sleep(0.125)
        reader = threading.Thread(target=read_slowly)
        reader.start()
        try:
            self.fill_with_non_readers(server, None, 60, 4_400_175)
            time.sleep(3)
        finally:
            reading.clear()
            reader.join()
        while taken[0] < whole:
            chunk = page.recv(1 << 20)
            if not chunk:
                break
            taken[0] += len(chunk)
        self.assertEqual(taken[0], whole)
        self.assert_serves(server)

    def test_a_client_that_takes_nothing_is_closed_ten_seconds_after_its_last_byte(self):
        tls_server = self.serve(tls="right")
        cases = [(self.serve(), None), (tls_server, tls_server.tls_context())]

        def time_until_closed(case):
            server, tls = case
            sockets = socket_count(server.process.pid)
            s = self.connect(server, tls, receive_buffer=4096)
            self.ask_for_reply(s, 4_000_000)
            # Its receive buffer is full as soon as the reply begins: nothing moves after that.
            readable, _, _ = select.select([s], [], [], 60)
            assert readable, "the reply never began"
            return wait_for_fewer_sockets(server.process.pid, sockets, 30)
        waited = in_parallel(time_until_closed, cases)
        for seconds in waited:
            self.assertIsInstance(seconds, float, waited)
            self.assertGreater(seconds, 9.0, waited)
            self.assertLess(seconds, 11.5, waited)
        for server, tls in cases:
            self.assert_serves(server, tls)

    def test_many_medium_holders_give_way_to_one_larger_reply(self):
        server = self.serve()
        reader = self.connect(server, None)
        sockets = socket_count(server.process.pid)
        # Sixty replies of 4.4 MB that take 264 MB of the budget; then the page asks for 5 MB.
        self.fill_with_non_readers(server, None, 8 if server.instrumented() else 60, 4_400_175)
        large = "L" * 5_000_000
        reader.sendall(frame(0x1, request(large).encode(), mask=b""))
        opcode, payload = read_frame(reader)
        self.assertEqual(opcode, 0x1, payload[:100])
        self.assertEqual(json.loads(payload)["TOKEN_CMD_ORIGIN"], large)

        def serve_the_page_that_reads():
            self.assertEqual(ask_raw(reader, "TOKEN_CMD_GET_INTERFACE_VERSION")["TOKEN_PARAM_RETURN_CODE"], "0")
        self.wait_until_closed(server, sockets, serve_the_page_that_reads)
        self.assert_serves(server)


class Descriptors(ServedCase):
    def test_the_soft_descriptor_limit_does_not_cap_the_connections(self):
        raise_own_descriptor_limit(1200)
        server = self.serve(limits=[(resource.RLIMIT_NOFILE, 256)])
        clients = [handshake(server.port) for _ in range(600)]
        for s in clients[::25] + clients[-3:]:
            self.assertEqual(ask_raw(s, "TOKEN_CMD_GET_INTERFACE_VERSION")["TOKEN_PARAM_RETURN_CODE"], "0")
        for s in clients:
            s.close()
        self.assert_serves(server)


    def test_a_small_descriptor_limit_leaves_room_for_the_pad_and_every_client_is_answered(self):
        """With 48 descriptors, of which the program uses a good part itself, no client waits
        unanswered in the backlog and the simulated pad's control socket takes commands."""
        server = self.serve(limits=[(resource.RLIMIT_NOFILE, 48, 48)])
        page = handshake(server.port)
        self.assertEqual(ask_raw(page, "TOKEN_CMD_SEARCH_FOR_PADS")["TOKEN_PARAM_RETURN_CODE"], "0")
        kept, refused = [page], 0
        for _ in range(60):
            try:
                kept.append(handshake(server.port))
            except (AssertionError, ConnectionError):
                refused += 1  # closed as soon as it was accepted: over the cap
        self.assertGreater(refused, 0)
        self.assertGreater(len(kept), 10)
        for s in kept:
            self.assertEqual(ask_raw(s, "TOKEN_CMD_GET_INTERFACE_VERSION")["TOKEN_PARAM_RETURN_CODE"], "0")
        # It takes the command and answers: this one it finds wrong.
        self.assertEqual(pad_control(server, {"cmd": "pen", "points": []}),
                         {"ok": False, "error": '"points" must be a non-empty array'})
        for s in kept:
            s.close()
        self.assert_serves(server)


class PassPhrase(unittest.TestCase):
    def test_the_box_names_the_certificate_host_whatever_the_listening_address(self):
        server = Server(tls="not-the-right-one")
        server.args = ["0.0.0.0", str(server.port)]
        server.start(wait=False)
        try:
            self.assertEqual(server.wait(), 0)
            self.assertIn('of server certificate "127.0.0.1":', server.stderr())
            self.assertNotIn('"0.0.0.0"', server.stderr())
        finally:
            server.stop()


if __name__ == "__main__":
    run_tests("--binary", "--scripts")
