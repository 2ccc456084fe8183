#!/usr/bin/python3
"""Black-box tests: every pad event reaches the page that holds the pad while other pages come
and go.

usage: event_delivery_blackbox.py --binary PATH --scripts DIR [unittest arguments...]
Each server runs as in server_blackbox.py: a private copy of the program folder, a home and a
runtime folder of its own, a free port. Other clients connect, ask for the interface version
and close in a loop while the simulated driver sends the holder's pen points, button presses
and the pull of its pad.
"""
import asyncio
import json
import os
import sys

import websockets

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_blackbox  # noqa: E402
from server_blackbox import pad_control, request  # noqa: E402

PASSERS_BY = 4
RETRY_BUTTON = (320, 28)  # the middle button of the default signing screen on a 640 x 480 pad


class Churn:
    """Clients that connect, ask for the interface version and close, until stopped."""

    def __init__(self, server):
        self.server = server
        self.running = True
        self.rounds = 0
        self.tasks = [asyncio.create_task(self.pass_by()) for _ in range(PASSERS_BY)]

    async def pass_by(self):
        while self.running:
            async with websockets.connect(self.server.url()) as ws:
                await ws.send(request("TOKEN_CMD_GET_INTERFACE_VERSION"))
                reply = json.loads(await ws.recv())
                assert reply["TOKEN_PARAM_RETURN_CODE"] == "0", reply
            self.rounds += 1

    async def stop(self):
        self.running = False
        await asyncio.gather(*self.tasks)


class EventCase(server_blackbox.ServerCase):
    pads = 1

    def setUp(self):
        config = {"auto_sign": False, "pads": [{"port": "COM%d" % (n + 1), "type": 11} for n in range(self.pads)]}
        self.server = server_blackbox.Server()
        path = os.path.join(self.server.root, "pads.json")
        with open(path, "w") as f:
            json.dump(config, f)
        self.server.env["VTPADSIM_CONFIG"] = path
        self.server.start()

    def run_async(self, coroutine):
        return asyncio.run(asyncio.wait_for(coroutine, 240))

    async def control(self, command):
        answer = await asyncio.get_running_loop().run_in_executor(None, pad_control, self.server, command)
        self.assertEqual(answer, {"ok": True}, command)

    async def control_all(self, commands):
        """Sends the commands to the simulated driver in one go, so that their events come in a burst."""
        reader, writer = await asyncio.open_unix_connection(self.server.control)
        writer.write("".join(json.dumps(command) + "\n" for command in commands).encode())
        await writer.drain()
        for command in commands:
            self.assertEqual(json.loads(await asyncio.wait_for(reader.readline(), 10)), {"ok": True}, command)
        writer.close()
        await writer.wait_closed()

    async def answer(self, ws, cmd, events, **params):
        """The return code of one request; events that come first go into `events`."""
        await ws.send(request(cmd, **params))
        while True:
            message = json.loads(await ws.recv())
            if message.get("TOKEN_CMD_ORIGIN") == cmd:
                return message["TOKEN_PARAM_RETURN_CODE"]
            events.append(message.get("TOKEN_CMD"))

    async def open_and_start(self, ws):
        events = []
        self.assertEqual(await self.answer(ws, "TOKEN_CMD_SEARCH_FOR_PADS", events), "0")
        self.assertEqual(await self.answer(ws, "TOKEN_CMD_OPEN_PAD", events, TOKEN_PARAM_PAD_INDEX="0"), "0")
        self.assertEqual(await self.answer(ws, "TOKEN_CMD_SIGNATURE_START", events), "0")
        self.assertEqual(events, [])

    async def receive_until(self, ws, wanted, counts):
        """Counts the events by command until `wanted` holds for the counts."""
        while not wanted(counts):
            message = json.loads(await asyncio.wait_for(ws.recv(), 10))
            counts[message.get("TOKEN_CMD")] = counts.get(message.get("TOKEN_CMD"), 0) + 1


class PenPoints(EventCase):
    def test_the_holder_receives_every_point_while_other_pages_come_and_go(self):
        batches, per_batch = 40, 100

        async def go():
            async with websockets.connect(self.server.url(), max_queue=None) as holder:
                await self.open_and_start(holder)
                churn = Churn(self.server)
                for batch in range(batches):
                    # The pad's clock runs on from batch to batch, as a pen's does.
                    points = [[100 + (i * 7) % 400, 100 + (i * 3) % 300, 500, batch * per_batch + i]
                              for i in range(per_batch)]
                    await self.control({"cmd": "pen", "points": points})
                    await asyncio.sleep(0.01)
                counts = {}
                try:
                    await self.receive_until(holder, lambda c: c.get("TOKEN_CMD_SIGNATURE_POINT", 0) >= batches * per_batch,
                                             counts)
                except asyncio.TimeoutError:
                    pass
                await churn.stop()
                self.assertGreater(churn.rounds, 0)
                self.assertEqual(counts.get("TOKEN_CMD_SIGNATURE_POINT", 0), batches * per_batch)
        self.run_async(go())

    def test_the_holder_receives_every_button_press_while_other_pages_come_and_go(self):
        presses = 1000

        async def go():
            async with websockets.connect(self.server.url(), max_queue=None) as holder:
                await self.open_and_start(holder)
                churn = Churn(self.server)
                while churn.rounds < 2 * PASSERS_BY:
                    await asyncio.sleep(0.005)
                # The page, busy, reads the presses only once all have been made.
                for _ in range(presses // 50):
                    await self.control_all([{"cmd": "press", "x": RETRY_BUTTON[0], "y": RETRY_BUTTON[1]}] * 50)
                counts = {}
                try:
                    await self.receive_until(holder, lambda c: c.get("TOKEN_CMD_SIGNATURE_RETRY", 0) >= presses, counts)
                except asyncio.TimeoutError:
                    pass
                await churn.stop()
                self.assertEqual(counts.get("TOKEN_CMD_SIGNATURE_RETRY", 0), presses)
        self.run_async(go())


class Disconnection(EventCase):
    pads = 30

    def test_the_holder_hears_of_every_pull_while_other_pages_come_and_go(self):
        async def go():
            async with websockets.connect(self.server.url(), max_queue=None) as holder:
                for round_ in range(self.pads):
                    await self.open_and_start(holder)
                    churn = Churn(self.server)
                    while churn.rounds < 2 * PASSERS_BY:
                        await asyncio.sleep(0.005)
                    # The pad is pulled while the page, busy, has yet to read what was drawn.
                    await self.control({"cmd": "pen", "points": [[100 + i % 400, 200, 500, 0] for i in range(1000)]})
                    await self.control({"cmd": "disconnect", "index": 0})
                    counts = {}
                    try:
                        await self.receive_until(holder, lambda c: "TOKEN_CMD_DISCONNECT" in c, counts)
                    except asyncio.TimeoutError:
                        self.fail("round %d: the holder never heard that its pad was pulled" % round_)
                    finally:
                        await churn.stop()
                    # The pulled pad is gone for its holder and free for any other page.
                    self.assertEqual(await self.answer(holder, "TOKEN_CMD_SIGNATURE_START", []), "-5", round_)
                    async with websockets.connect(self.server.url()) as other:
                        self.assertEqual(await self.answer(other, "TOKEN_CMD_SEARCH_FOR_PADS", []), "0", round_)
        self.run_async(go())


if __name__ == "__main__":
    server_blackbox.run_tests("--binary", "--scripts")
