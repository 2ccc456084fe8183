#!/usr/bin/python3
"""Black-box tests of the built VTPadServer on simulated Wacom tablets: a cancelled signature is
not handed out, a pulled tablet reaches its page whatever the capture does, and a signature too
long for its data is refused alike as data and as image.

usage: wacom_pull_blackbox.py --binary PATH --probe PATH [unittest arguments...]
Servers run as in wacom_blackbox.py: a private copy of the program folder, a home and a runtime
folder of their own, a pad configuration that lists no pad and the tablets' control socket.
"""
import asyncio
import json
import os
import sys

import websockets

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "server", "blackbox"))
import server_blackbox  # noqa: E402
import wacom_blackbox  # noqa: E402
from wacom_blackbox import WacomCase, stroke  # noqa: E402


class LongCase(WacomCase):
    def run_async(self, coroutine):
        return asyncio.run(asyncio.wait_for(coroutine, 240))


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
    async def disconnection(self, ws, timeout=5):
        """Waits for the pad's TOKEN_CMD_DISCONNECT; its pad index."""
        while True:
            message = json.loads(await asyncio.wait_for(ws.recv(), timeout))
            if message.get("TOKEN_CMD") == "TOKEN_CMD_DISCONNECT":
                return message["TOKEN_PARAM_PAD_INDEX"]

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
                server = wacom_blackbox.Server().start()
                try:
                    self.server, previous = server, self.server
                    async with websockets.connect(server.url(), max_queue=None) as ws:
                        await self.open_and_start(ws)
                        await ws.send(server_blackbox.request(ends[round_ % 3]))
                        self.assertEqual(await self.control({"cmd": "disconnect"}), {"ok": True})
                        self.assertEqual(await self.disconnection(ws), "0", round_)
                        self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_START"), "-5", round_)
                finally:
                    self.server = previous
                    server.stop()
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
                    self.assertEqual(answer["TOKEN_PARAM_RETURN_CODE"], "-401", answer)
                    self.assertEqual(answer["TOKEN_PARAM_ERROR_DESCRIPTION"],
                                     "The signature holds more points than its signature data can carry.")
        self.run_async(go())


if __name__ == "__main__":
    server_blackbox.run_tests("--binary", "--probe")
