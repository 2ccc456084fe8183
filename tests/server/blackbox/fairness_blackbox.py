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
import statistics
import struct
import sys
import threading
import time
import unittest

import websockets

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_blackbox as base  # noqa: E402
from server_blackbox import (Server, ask_raw, frame, handshake, read_frame, read_until_closed,  # noqa: E402
                             request, run_tests, send_large_requests)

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


def raise_own_descriptor_limit(needed):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < needed:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, needed), hard))


class ServedCase(unittest.TestCase):
    def serve(self, **options):
        server = Server(**options).start()
        self.addCleanup(server.stop)
        return server

    def assert_serves(self, server):
        s = handshake(server.port)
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
