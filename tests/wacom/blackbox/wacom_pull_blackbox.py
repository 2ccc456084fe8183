#!/usr/bin/python3
"""Black-box tests of the built VTPadServer on simulated Wacom tablets: a cancelled signature is
not handed out, a pulled tablet reaches its page whatever the capture does and whoever notices it
first, and a signature too long for its data is refused alike as data and as image.

usage: wacom_pull_blackbox.py --binary PATH --probe PATH [unittest arguments...]
Servers run as in wacom_blackbox.py: a private copy of the program folder, a home and a runtime
folder of their own, a pad configuration that lists no pad and the tablets' control socket.
"""
import asyncio
import contextlib
import json
import os
import random
import re
import signal
import sys
import time

import websockets

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "server", "blackbox"))
import server_blackbox  # noqa: E402
import wacom_blackbox  # noqa: E402
from wacom_blackbox import WacomCase, stroke  # noqa: E402


class LongCase(WacomCase):
    def run_async(self, coroutine):
        return asyncio.run(asyncio.wait_for(coroutine, 240))

    @contextlib.contextmanager
    def fresh_server(self, tablets="161"):
        """A server of its own for one round, with these tablets: a pulled tablet stays pulled."""
        server = wacom_blackbox.Server()
        server.env["WGSSSIM_TABLETS"] = tablets
        self.server, previous = server.start(), self.server
        try:
            yield server
        finally:
            self.server = previous
            server.stop()

    async def disconnection(self, ws, timeout=5):
        """Waits for the pad's TOKEN_CMD_DISCONNECT; its pad index."""
        while True:
            message = json.loads(await asyncio.wait_for(ws.recv(), timeout))
            if message.get("TOKEN_CMD") == "TOKEN_CMD_DISCONNECT":
                return message["TOKEN_PARAM_PAD_INDEX"]


class Cancel(WacomCase):
    def test_a_cancelled_signature_leaves_no_sign_data_and_no_image(self):
        async def go():
            async with websockets.connect(self.server.url(), max_queue=None) as ws:
                await self.open_and_start(ws)
                points = stroke(100, 100, 3, 2, 30)
                self.assertEqual(await self.control({"cmd": "pen", "points": points}), {"ok": True})
                for _ in points:  # the page drew the stroke
                    message = json.loads(await asyncio.wait_for(ws.recv(), 10))
                    self.assertEqual(message["TOKEN_CMD"], "TOKEN_CMD_SIGNATURE_POINT")
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_CANCEL"), "0")
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_SIGN_DATA"), "-85")
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_IMAGE", TOKEN_PARAM_FILE_TYPE="1",
                                                 TOKEN_PARAM_PEN_WIDTH="0"), "-85")
        self.run_async(go())


class Pull(LongCase):
    def test_a_pull_after_the_capture_ended_reaches_the_page(self):
        async def go():
            async with websockets.connect(self.server.url(), max_queue=None) as ws:
                await self.open_and_start(ws)
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_STOP"), "0")
                self.assertEqual(await self.control({"cmd": "disconnect"}), {"ok": True})
                self.assertEqual(await self.disconnection(ws), "0")
                for _ in range(2):
                    self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_START"), "-5")
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_SIGN_DATA"), "-5")
        self.run_async(go())

    def test_a_pull_sent_with_the_end_of_the_capture_reaches_the_page(self):
        ends = ("TOKEN_CMD_SIGNATURE_STOP", "TOKEN_CMD_SIGNATURE_CANCEL", "TOKEN_CMD_SIGNATURE_CONFIRM")

        async def go():
            for round_ in range(12):
                with self.fresh_server() as server:
                    async with websockets.connect(server.url(), max_queue=None) as ws:
                        await self.open_and_start(ws)
                        await ws.send(server_blackbox.request(ends[round_ % 3]))
                        self.assertEqual(await self.control({"cmd": "disconnect"}), {"ok": True})
                        self.assertEqual(await self.disconnection(ws), "0", round_)
                        self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_START"), "-5", round_)
        self.run_async(go())


class PulledBeforeOpen(WacomCase):
    def setUp(self):
        server = wacom_blackbox.Server()
        server.env["WGSSSIM_TABLETS"] = "161;163"
        self.server = server.start()

    def test_a_tablet_pulled_before_any_pad_is_opened_is_neither_listed_nor_opened(self):
        async def go():
            async with websockets.connect(self.server.url()) as ws:
                found = await self.ask(ws, "TOKEN_CMD_SEARCH_FOR_PADS")
                self.assertEqual(found["TOKEN_PARAM_CONNECTED_PADS"][0]["TOKEN_PARAM_PAD_TYPE"], "500")
                self.assertEqual(await self.control({"cmd": "disconnect", "index": 0}), {"ok": True})
                found = await self.ask(ws, "TOKEN_CMD_SEARCH_FOR_PADS")
                self.assertEqual(found["TOKEN_PARAM_RETURN_CODE"], "0")
                pads = found["TOKEN_PARAM_CONNECTED_PADS"]
                self.assertEqual([pad["TOKEN_PARAM_PAD_TYPE"] for pad in pads], ["520"])
                self.assertEqual(await self.code(ws, "TOKEN_CMD_OPEN_PAD", TOKEN_PARAM_PAD_INDEX="0"), "0")
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_START"), "0")
        self.run_async(go())


class SearchAfterPull(LongCase):
    """A search that meets a pulled tablet before the capture's reader or the presence watch does."""

    def test_the_page_hears_of_the_pull_and_the_search_lists_what_is_left(self):
        async def go():
            for round_ in range(16):
                two_tablets, capturing = round_ % 2 == 0, round_ % 4 >= 2
                with self.fresh_server("161;163" if two_tablets else "161") as server:
                    async with websockets.connect(server.url(), max_queue=None) as ws, \
                            websockets.connect(server.url()) as other:
                        found = await self.ask(ws, "TOKEN_CMD_SEARCH_FOR_PADS")
                        self.assertEqual(found["TOKEN_PARAM_CONNECTED_PADS"][0]["TOKEN_PARAM_PAD_TYPE"], "500")
                        self.assertEqual(await self.code(ws, "TOKEN_CMD_OPEN_PAD", TOKEN_PARAM_PAD_INDEX="0"), "0")
                        if capturing:
                            self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_START"), "0")
                        self.assertEqual(await self.control({"cmd": "disconnect", "index": 0}), {"ok": True})
                        events = []
                        found = await self.ask(ws, "TOKEN_CMD_SEARCH_FOR_PADS", events)
                        self.assertEqual([(e["TOKEN_CMD"], e["TOKEN_PARAM_PAD_INDEX"]) for e in events],
                                         [("TOKEN_CMD_DISCONNECT", "0")], round_)
                        self.assertEqual(found["TOKEN_PARAM_RETURN_CODE"], "0", round_)
                        listed = [pad["TOKEN_PARAM_PAD_TYPE"] for pad in found.get("TOKEN_PARAM_CONNECTED_PADS", [])]
                        self.assertEqual(listed, ["520"] if two_tablets else [], round_)
                        # The pad is let go: another page may search.
                        self.assertEqual(await self.code(other, "TOKEN_CMD_SEARCH_FOR_PADS"), "0", round_)
                        if not two_tablets:
                            self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_START"), "-5", round_)
                            continue
                        # The open reports the tablet that is left, and signing on it reaches the page.
                        opened = await self.ask(ws, "TOKEN_CMD_OPEN_PAD", TOKEN_PARAM_PAD_INDEX="0")
                        self.assertEqual(opened["TOKEN_PARAM_RETURN_CODE"], "0", round_)
                        self.assertEqual(opened["TOKEN_PARAM_PAD_DISPLAY_WIDTH"], "800", round_)
                        self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_START"), "0", round_)
                        points = stroke(200, 200, 3, 2, 10)
                        self.assertEqual(await self.control({"cmd": "pen", "index": 1, "points": points}), {"ok": True})
                        self.assertEqual(await self.control({"cmd": "press", "index": 1, "x": 100, "y": 445}),
                                         {"ok": True})
                        events = []
                        while not events or events[-1].get("TOKEN_CMD") != "TOKEN_CMD_SIGNATURE_CONFIRM":
                            events.append(json.loads(await asyncio.wait_for(ws.recv(), 10)))
                        self.assertEqual([e["TOKEN_CMD"] for e in events],
                                         ["TOKEN_CMD_SIGNATURE_POINT"] * len(points) + ["TOKEN_CMD_SIGNATURE_CONFIRM"])
                        self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_CONFIRM"), "0")
                        self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_SIGN_DATA"), "0")
        self.run_async(go())


class PullWhileOpening(LongCase):
    """A pull that the presence watch notices while the open builds the pad, before the pad can
    hear of it: the watch's look falls about 100 ms after the search that opened the tablet."""

    def test_the_page_is_never_told_the_pad_is_open_after_it_heard_it_is_gone(self):
        async def go():
            orders = set()
            for round_ in range(30):
                with self.fresh_server() as server:
                    async with websockets.connect(server.url(), max_queue=None) as ws, \
                            websockets.connect(server.url()) as other:
                        self.assertEqual(await self.code(ws, "TOKEN_CMD_SEARCH_FOR_PADS"), "0")
                        await asyncio.sleep(random.uniform(0.080, 0.098))
                        await ws.send(server_blackbox.request("TOKEN_CMD_OPEN_PAD", TOKEN_PARAM_PAD_INDEX="0"))
                        await asyncio.sleep(random.uniform(0.0003, 0.001))
                        self.assertEqual(await self.control({"cmd": "disconnect"}), {"ok": True})
                        messages = []
                        while not any(m.get("TOKEN_CMD_ORIGIN") == "TOKEN_CMD_OPEN_PAD" for m in messages):
                            messages.append(json.loads(await asyncio.wait_for(ws.recv(), 10)))
                        opened = messages[-1]["TOKEN_PARAM_RETURN_CODE"]
                        told_before = [m.get("TOKEN_CMD") for m in messages[:-1]].count("TOKEN_CMD_DISCONNECT")
                        if opened == "0":
                            # A pad the page was told is open: the pull follows, never precedes.
                            self.assertEqual(told_before, 0, (round_, messages))
                            self.assertEqual(await self.disconnection(ws), "0", round_)
                        else:
                            self.assertEqual(opened, "-25", (round_, messages))
                        events = []
                        self.assertEqual((await self.ask(ws, "TOKEN_CMD_SIGNATURE_START", events))["TOKEN_PARAM_RETURN_CODE"],
                                         "-5", round_)
                        told = told_before + (opened == "0") + [e.get("TOKEN_CMD") for e in events].count(
                            "TOKEN_CMD_DISCONNECT")
                        self.assertLessEqual(told, 1, round_)  # told once at most
                        self.assertEqual(await self.code(other, "TOKEN_CMD_SEARCH_FOR_PADS"), "0", round_)
                        orders.add((opened, told_before))
            print("\nopen answers and pulls told before them:", sorted(orders), file=sys.stderr)
        self.run_async(go())


class PullMidStroke(LongCase):
    """A pull while the pen is down, sent on another connection of the control socket than the
    pen line it cuts short."""

    def test_the_stroke_ends_where_the_pen_was_and_the_page_hears_of_the_pull_once(self):
        count = 2000  # 1 ms apart: a stroke of two seconds
        points = [[20 + i // 4, 200 + i % 2, 600, i] for i in range(count)]

        async def go():
            async with websockets.connect(self.server.url(), max_queue=None) as ws:
                await self.open_and_start(ws)
                pen = asyncio.ensure_future(self.control({"cmd": "pen", "points": points}))
                received = []
                while len(received) < 50:
                    message = json.loads(await asyncio.wait_for(ws.recv(), 10))
                    self.assertEqual(message.get("TOKEN_CMD"), "TOKEN_CMD_SIGNATURE_POINT", message)
                    received.append(message)
                self.assertEqual(await self.control({"cmd": "disconnect"}), {"ok": True})
                answer = await asyncio.wait_for(pen, 10)
                self.assertFalse(answer["ok"], answer)
                sent = re.fullmatch(r"the tablet was disconnected during the replay: (\d+) of 2000 points were sent",
                                    answer["error"])
                self.assertIsNotNone(sent, answer)
                while received[-1].get("TOKEN_CMD") != "TOKEN_CMD_DISCONNECT":
                    received.append(json.loads(await asyncio.wait_for(ws.recv(), 10)))
                self.assertEqual(received[-1]["TOKEN_PARAM_PAD_INDEX"], "0")
                drawn = [(m["TOKEN_PARAM_POINT"]["x"], m["TOKEN_PARAM_POINT"]["y"]) for m in received[:-1]]
                self.assertEqual({m.get("TOKEN_CMD") for m in received[:-1]}, {"TOKEN_CMD_SIGNATURE_POINT"})
                # Nothing after the pull: no point, and no second word of it.
                then = []
                self.assertEqual((await self.ask(ws, "TOKEN_CMD_SIGNATURE_START", then))["TOKEN_PARAM_RETURN_CODE"], "-5")
                self.assertEqual(then, [])
                # The first points of the stroke, in order, none of those the pull cut off.
                self.assertLessEqual(len(drawn), int(sent.group(1)))
                self.assertLess(int(sent.group(1)), count)
                expected = [(str(wacom_blackbox.page_coordinate(x * 15, 0)), str(wacom_blackbox.page_coordinate(y * 15, 1)))
                            for x, y, _, _ in points[:len(drawn)]]
                self.assertEqual(drawn, expected)
                # The capture has ended with the pad: nothing is handed out as a signature.
                for cmd in ("TOKEN_CMD_SIGNATURE_CONFIRM", "TOKEN_CMD_SIGNATURE_SIGN_DATA"):
                    self.assertEqual(await self.code(ws, cmd), "-5", cmd)
                self.assertEqual(await self.control({"cmd": "pen", "points": points[:2]}),
                                 {"ok": False, "error": "the tablet has been disconnected"})
        self.run_async(go())

    def test_a_program_that_ends_does_not_wait_for_a_replay(self):
        points = [[20 + i // 10, 200, 600, 10 * i] for i in range(3000)]  # a stroke of 30 seconds

        async def go():
            async with websockets.connect(self.server.url(), max_queue=None) as ws:
                await self.open_and_start(ws)
                pen = asyncio.ensure_future(self.control({"cmd": "pen", "points": points}))
                message = json.loads(await asyncio.wait_for(ws.recv(), 10))
                self.assertEqual(message.get("TOKEN_CMD"), "TOKEN_CMD_SIGNATURE_POINT", message)
                ending = time.monotonic()
                self.server.process.send_signal(signal.SIGTERM)
                ended = await asyncio.get_running_loop().run_in_executor(None, self.server.process.wait, 25)
                self.assertEqual(ended, 0)
                self.assertLess(time.monotonic() - ending, 10)
                # The line is cut short: its answer says so, or the program ended before it went out.
                with contextlib.suppress(ValueError, OSError):
                    answer = await asyncio.wait_for(pen, 10)
                    self.assertFalse(answer["ok"], answer)
        self.run_async(go())


class LongSignature(LongCase):
    def test_a_signature_too_long_for_its_data_is_refused_alike_as_data_and_image(self):
        count = 65537  # the first point begins the stroke without pressure: 65,536 are kept with pressure

        async def go():
            async with websockets.connect(self.server.url(), max_queue=None, max_size=None) as ws:
                await self.open_and_start(ws)
                points = [[100 + (i % 400), 100 + (i % 7), 500, i // 1200] for i in range(count - 1)]
                points.append([100, 100, 0, (count - 1) // 1200])
                self.assertEqual(await self.control({"cmd": "pen", "points": points}), {"ok": True})
                received = 0
                while received < count:
                    message = json.loads(await asyncio.wait_for(ws.recv(), 30))
                    self.assertEqual(message["TOKEN_CMD"], "TOKEN_CMD_SIGNATURE_POINT")
                    received += 1
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_STOP"), "0")
                answers = [await self.ask(ws, "TOKEN_CMD_SIGNATURE_SIGN_DATA"),
                           await self.ask(ws, "TOKEN_CMD_SIGNATURE_IMAGE", TOKEN_PARAM_FILE_TYPE="1",
                                          TOKEN_PARAM_PEN_WIDTH="0")]
                for answer in answers:
                    self.assertEqual(answer["TOKEN_PARAM_RETURN_CODE"], "-19", answer)
                    self.assertEqual(answer["TOKEN_PARAM_ERROR_DESCRIPTION"], "An wacom error occured.")
        self.run_async(go())


if __name__ == "__main__":
    server_blackbox.run_tests("--binary", "--probe")
