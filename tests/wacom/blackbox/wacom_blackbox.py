#!/usr/bin/python3
"""Black-box tests of the built VTPadServer on a simulated Wacom tablet, over the WebSocket.

usage: wacom_blackbox.py --binary PATH --probe PATH --scripts DIR [unittest arguments...]
Each server runs from a private copy of the program folder, with a home and a runtime folder of
its own, a pad configuration that lists no pad, one simulated tablet (product 161: a 640 x 480
display over a 9600 x 7200 sensor) and the tablet's control socket. regsvr (beside the program)
registers the signature library in the server's registry; the probe reads SignData back through
that library.
"""
import asyncio
import base64
import io
import json
import os
import shutil
import signal
import stat
import struct
import subprocess
import sys
import unittest

import websockets
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "server", "blackbox"))
import server_blackbox  # noqa: E402  (the server's own black-box helpers)
from server_blackbox import pad_control, request  # noqa: E402

DISPLAY = (640, 480)
SENSOR = (9600, 7200)
OK_BUTTON = (100, 445)  # the left of the three buttons along the bottom of the signing screen


class Server(server_blackbox.Server):
    """A server whose pad driver lists no pad, with one simulated Wacom tablet and its control socket."""

    def __init__(self):
        super().__init__()
        self.control = os.path.join(self.runtime, "wgsssim.sock")
        config = os.path.join(self.root, "no-pads.json")
        with open(config, "w") as f:
            f.write('{"pads": []}')
        self.env.pop("VTPADSIM_CONTROL", None)
        self.env.update(VTPADSIM_CONFIG=config, WGSSSIM_TABLETS="161", WGSSSIM_CONTROL=self.control)
        self.register_signature_library()

    def register_signature_library(self):
        """As an installer does: the tablet's SignData and image are made by the signature library,
        which the server finds in the registry."""
        subprocess.run([regsvr(), os.path.join(self.bin, "libvantoSignatureComUtils.so")], env=self.env, check=True,
                       stdout=subprocess.DEVNULL)

    def import_sign_data(self, data):
        path = os.path.join(self.root, "signdata.bin")
        with open(path, "wb") as f:
            f.write(data)
        probe = subprocess.run([server_blackbox.ARGS.probe, "import", path], env=self.env, capture_output=True, text=True)
        assert probe.returncode == 0, "the signature library refused the SignData: " + probe.stderr
        return json.loads(probe.stdout)


def regsvr():
    """The registration tool, built beside the program."""
    return os.path.join(os.path.dirname(os.path.abspath(server_blackbox.ARGS.binary)), "regsvr")


class ServerStartedByRunScript(Server):
    """The server as scripts/run starts it for a newcomer: a fresh home without XDG_CONFIG_HOME,
    APPDATA or a registry folder of its own, nothing registered yet, the programs of this build."""

    def __init__(self):
        super().__init__()
        for name in ("XDG_CONFIG_HOME", "APPDATA", "VTPAD_REGISTRY_DIR"):
            self.env.pop(name)
        shutil.copy2(regsvr(), self.bin)
        self.env["VTPAD_BIN"] = self.bin
        self.args = ["127.0.0.1", str(self.port)]

    def register_signature_library(self):
        pass  # scripts/run does it

    def command(self):
        return [os.path.join(server_blackbox.ARGS.scripts, "run")] + self.args

    def registry(self):
        return os.path.join(self.env["HOME"], ".config", "vtpad", "registry", "registry.txt")


def stroke(x0, y0, dx, dy, count, pressure=600, t0=0):
    """Points in display pixels, 5 ms apart, that end with the pen lifted."""
    points = [[x0 + dx * i, y0 + dy * i, pressure, t0 + 5 * i] for i in range(count)]
    points.append([x0 + dx * count, y0 + dy * count, 0, t0 + 5 * count])
    return points


def utf16_hex(text):
    """A text as the registry file stores its values."""
    return text.encode("utf-16-le").hex()


def page_coordinate(sensor, axis):
    """What the page receives for a sensor coordinate: three units per display pixel."""
    factor = DISPLAY[axis] / SENSOR[axis]
    as_float = lambda v: struct.unpack("f", struct.pack("f", v))[0]
    return int(as_float(as_float(sensor * 3) * as_float(factor)))


class WacomCase(unittest.TestCase):
    def setUp(self):
        self.server = Server().start()

    def tearDown(self):
        self.server.stop()

    def run_async(self, coroutine):
        return asyncio.run(asyncio.wait_for(coroutine, 60))

    async def ask(self, ws, cmd, events=None, **params):
        """The answer to one request; events that come first are kept in `events`."""
        await ws.send(request(cmd, **params))
        while True:
            message = json.loads(await ws.recv())
            if message.get("TOKEN_TYPE") == "TOKEN_TYPE_RESPONSE" and message.get("TOKEN_CMD_ORIGIN") == cmd:
                return message
            if events is not None:
                events.append(message)

    async def code(self, ws, cmd, **params):
        return (await self.ask(ws, cmd, **params))["TOKEN_PARAM_RETURN_CODE"]

    async def open_and_start(self, ws, index="0"):
        found = await self.ask(ws, "TOKEN_CMD_SEARCH_FOR_PADS")
        self.assertEqual(found["TOKEN_PARAM_RETURN_CODE"], "0")
        self.assertEqual(len(found["TOKEN_PARAM_CONNECTED_PADS"]), 1)
        self.assertEqual(found["TOKEN_PARAM_CONNECTED_PADS"][0]["TOKEN_PARAM_PAD_TYPE"], "500")
        self.assertEqual(await self.code(ws, "TOKEN_CMD_OPEN_PAD", TOKEN_PARAM_PAD_INDEX=index), "0")
        self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_START"), "0")

    async def control(self, command):
        loop = asyncio.get_running_loop()
        return await loop.run_in_executor(None, pad_control, self.server, command)

    async def sign(self, ws, strokes):
        """Draws the strokes, presses OK and returns the point events the page received."""
        for points in strokes:
            self.assertEqual(await self.control({"cmd": "pen", "points": points}), {"ok": True})
        self.assertEqual(await self.control({"cmd": "press", "x": OK_BUTTON[0], "y": OK_BUTTON[1]}), {"ok": True})
        events = []
        while True:
            message = json.loads(await asyncio.wait_for(ws.recv(), 10))
            if message.get("TOKEN_CMD") == "TOKEN_CMD_SIGNATURE_CONFIRM":
                return events
            self.assertEqual(message.get("TOKEN_CMD"), "TOKEN_CMD_SIGNATURE_POINT", message)
            events.append(message["TOKEN_PARAM_POINT"])


class Signing(WacomCase):
    def assert_signature_has(self, signature, strokes, events):
        """The imported points are the points sent, in sensor units, and draw what the page drew."""
        self.assertEqual((signature["sensor_width"], signature["sensor_height"]), SENSOR)
        self.assertEqual(signature["resolution"], 2540)
        sent = [p for points in strokes for p in points]
        imported = signature["points"]
        self.assertEqual(len(imported), len(sent))
        self.assertEqual(len(imported), len(events))
        for (x, y, p, t), (sx, sy, sp, st), event in zip(imported, sent, events):
            self.assertEqual((x, y), (sx * SENSOR[0] / DISPLAY[0], sy * SENSOR[1] / DISPLAY[1]))
            self.assertEqual((page_coordinate(x, 0), page_coordinate(y, 1)), (int(event["x"]), int(event["y"])))
            self.assertEqual(p > 0, event["p"] == "1")
        # Each stroke begins with the pen up and ends where the pen was lifted.
        starts = [i for i, point in enumerate(imported) if point[2] == 0]
        self.assertEqual(starts, [sum(len(s) for s in strokes[:n]) for n in range(len(strokes))])
        times = [point[3] for point in imported]
        self.assertEqual(times, sorted(times))

    def assert_ink_along(self, image_bytes, strokes):
        image = Image.open(io.BytesIO(image_bytes)).convert("L")
        width, height = image.size
        self.assertAlmostEqual(width / height, DISPLAY[0] / DISPLAY[1], delta=0.02)

        def dark_near(x, y):
            cx, cy = round(x * width / DISPLAY[0]), round(y * height / DISPLAY[1])
            return any(image.getpixel((i, j)) < 128
                       for i in range(max(cx - 6, 0), min(cx + 7, width)) for j in range(max(cy - 6, 0), min(cy + 7, height)))
        for points in strokes:
            middle = points[len(points) // 2]
            self.assertTrue(dark_near(middle[0], middle[1]), middle)
        self.assertFalse(dark_near(600, 40))  # nothing was drawn there

    def test_sign_confirm_then_sign_data_and_image(self):
        strokes = [stroke(100, 150, 4, 2, 40), stroke(150, 300, 5, -3, 30, pressure=300, t0=400)]

        async def go():
            async with websockets.connect(self.server.url()) as ws:
                await self.open_and_start(ws)
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_SIGN_DATA"), "-85")  # during the capture
                events = await self.sign(ws, strokes)
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_CONFIRM"), "0")
                sign_data = await self.ask(ws, "TOKEN_CMD_SIGNATURE_SIGN_DATA")
                self.assertEqual(sign_data["TOKEN_PARAM_RETURN_CODE"], "0")
                data = base64.b64decode(sign_data["TOKEN_PARAM_SIGNATURE_SIGN_DATA"], validate=True)
                self.assert_signature_has(self.server.import_sign_data(data), strokes, events)
                again = await self.ask(ws, "TOKEN_CMD_SIGNATURE_SIGN_DATA")
                self.assertEqual(again["TOKEN_PARAM_SIGNATURE_SIGN_DATA"], sign_data["TOKEN_PARAM_SIGNATURE_SIGN_DATA"])
                image = await self.ask(ws, "TOKEN_CMD_SIGNATURE_IMAGE", TOKEN_PARAM_FILE_TYPE="1",
                                       TOKEN_PARAM_PEN_WIDTH="0")
                self.assertEqual(image["TOKEN_PARAM_RETURN_CODE"], "0")
                png = base64.b64decode(image["TOKEN_PARAM_FILE"], validate=True)
                self.assertTrue(png.startswith(b"\x89PNG"))
                self.assert_ink_along(png, strokes)
                self.assertEqual(await self.code(ws, "TOKEN_CMD_CLOSE_PAD", TOKEN_PARAM_PAD_INDEX="0"), "0")
        self.run_async(go())

    def test_retry_and_a_new_start_begin_a_new_signature_and_cancel_keeps_none(self):
        first, second = [stroke(100, 100, 3, 3, 20)], [stroke(300, 200, -4, 1, 25)]

        async def go():
            async with websockets.connect(self.server.url()) as ws:
                await self.open_and_start(ws)
                self.assertEqual(await self.control({"cmd": "pen", "points": first[0]}), {"ok": True})
                for _ in first[0]:  # the page has the first stroke before the retry
                    message = json.loads(await asyncio.wait_for(ws.recv(), 10))
                    self.assertEqual(message["TOKEN_CMD"], "TOKEN_CMD_SIGNATURE_POINT")
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_RETRY"), "0")
                events = await self.sign(ws, second)
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_CONFIRM"), "0")
                sign_data = await self.ask(ws, "TOKEN_CMD_SIGNATURE_SIGN_DATA")
                signature = self.server.import_sign_data(base64.b64decode(sign_data["TOKEN_PARAM_SIGNATURE_SIGN_DATA"]))
                self.assert_signature_has(signature, second, events)

                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_START"), "0")
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_CANCEL"), "0")
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_SIGN_DATA"), "-85")
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_IMAGE"), "-85")
        self.run_async(go())

    def test_open_with_an_index_no_tablet_has_is_refused(self):
        async def go():
            async with websockets.connect(self.server.url()) as ws:
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SEARCH_FOR_PADS"), "0")
                self.assertEqual(await self.code(ws, "TOKEN_CMD_OPEN_PAD", TOKEN_PARAM_PAD_INDEX="12"), "-4")
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_START"), "-5")
                self.assertEqual(await self.code(ws, "TOKEN_CMD_OPEN_PAD", TOKEN_PARAM_PAD_INDEX="0"), "0")
        self.run_async(go())

    def test_control_socket_refuses_bad_input_with_its_reason(self):
        async def go():
            async with websockets.connect(self.server.url()) as ws:
                # The library, and with it the socket, comes with the first search that finds no pad.
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SEARCH_FOR_PADS"), "0")
                refused = await self.control({"cmd": "pen", "points": [[10, 10, 500, 0]]})
                self.assertEqual(refused, {"ok": False, "error": "no capture reads the tablet: start one first"})
                # Whoever reaches the socket moves the pen: it is the user's alone.
                self.assertEqual(stat.S_IMODE(os.stat(self.server.control).st_mode), 0o600)
                await self.open_and_start(ws)
                for command, reason in (
                        ({"cmd": "pen"}, 'missing field "points"'),
                        ({"cmd": "pen", "points": [[10, 10, 500]]}, "each point must be [x, y, pressure, time_ms]"),
                        ({"cmd": "pen", "points": [[10, 10, 500, 0], [700, 10, 500, 5]]},
                         "the point lies outside the display"),
                        ({"cmd": "pen", "points": [[10, 10, 5000, 0]]}, "the pressure lies outside the tablet's range"),
                        ({"cmd": "pen", "points": [[10, 10, 5, 9], [11, 10, 5, 3]]}, "the times must not go back"),
                        ({"cmd": "press", "x": 1}, 'missing field "y"'),
                        ({"cmd": "press", "x": 1, "y": 2, "z": 3}, 'unknown field "z"'),
                        ({"cmd": "press", "x": "1", "y": 2}, '"x" must be a number, not a text'),
                        ({"cmd": 1}, '"cmd" must be a text, not a number'),
                        ({"cmd": "disconnect", "index": 3}, "no tablet has that index"),
                        ({"cmd": "wave"}, 'unknown command "wave"')):
                    self.assertEqual(await self.control(command), {"ok": False, "error": reason}, command)
                # Nothing of the refused points reached the page or the signature.
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_STOP"), "0")
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_SIGN_DATA"), "-85")
        self.run_async(go())


class RunScript(WacomCase):
    def setUp(self):
        self.server = ServerStartedByRunScript().start()

    def test_a_fresh_home_signs_on_the_tablet_and_gets_sign_data(self):
        strokes = [stroke(100, 150, 4, 2, 40)]

        async def go():
            async with websockets.connect(self.server.url()) as ws:
                await self.open_and_start(ws)
                events = await self.sign(ws, strokes)
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_CONFIRM"), "0")
                sign_data = await self.ask(ws, "TOKEN_CMD_SIGNATURE_SIGN_DATA")
                self.assertEqual(sign_data["TOKEN_PARAM_RETURN_CODE"], "0")
                data = base64.b64decode(sign_data["TOKEN_PARAM_SIGNATURE_SIGN_DATA"], validate=True)
                self.assertEqual(len(self.server.import_sign_data(data)["points"]), len(events))
                image = await self.ask(ws, "TOKEN_CMD_SIGNATURE_IMAGE", TOKEN_PARAM_FILE_TYPE="1")
                self.assertEqual(image["TOKEN_PARAM_RETURN_CODE"], "0")
        self.run_async(go())
        # What an installer registers, in the user's own registry.
        with open(self.server.registry()) as f:
            registry = f.read()
        for library in ("libvantoSignatureComUtils.so", "libVTPadActiveX.so"):
            self.assertIn("regsvr: registered " + os.path.join(self.server.bin, library), self.server.stdout())
            self.assertIn(utf16_hex(os.path.join(self.server.bin, library)), registry)


class Disconnection(WacomCase):
    def assert_still_serving_and_ends_on_sigterm(self):
        async def answered_quickly():
            for _ in range(3):
                async with websockets.connect(self.server.url(), open_timeout=1) as ws:
                    await ws.send(request("TOKEN_CMD_GET_INTERFACE_VERSION"))
                    reply = json.loads(await asyncio.wait_for(ws.recv(), 1))
                    self.assertEqual(reply["TOKEN_PARAM_RETURN_CODE"], "0")
        self.run_async(answered_quickly())
        self.server.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.server.process.wait(timeout=10), 0)

    def test_tablet_pulled_during_a_capture_reaches_the_page(self):
        async def go():
            async with websockets.connect(self.server.url()) as ws:
                await self.open_and_start(ws)
                self.assertEqual(await self.control({"cmd": "pen", "points": stroke(100, 100, 2, 2, 10)}), {"ok": True})
                self.assertEqual(await self.control({"cmd": "disconnect"}), {"ok": True})
                while True:
                    message = json.loads(await asyncio.wait_for(ws.recv(), 5))
                    if message.get("TOKEN_CMD") == "TOKEN_CMD_DISCONNECT":
                        self.assertEqual(message["TOKEN_PARAM_PAD_INDEX"], "0")
                        break
                for cmd in ("TOKEN_CMD_SIGNATURE_START", "TOKEN_CMD_SIGNATURE_SIGN_DATA", "TOKEN_CMD_SIGNATURE_IMAGE"):
                    self.assertEqual(await self.code(ws, cmd), "-5", cmd)
                self.assertEqual(await self.control({"cmd": "disconnect"}),
                                 {"ok": False, "error": "the tablet is already disconnected"})
        self.run_async(go())
        self.assert_still_serving_and_ends_on_sigterm()

    def test_tablet_pulled_after_an_open_with_a_forced_index(self):
        async def go():
            async with websockets.connect(self.server.url()) as ws:
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SEARCH_FOR_PADS"), "0")
                self.assertEqual(await self.code(ws, "TOKEN_CMD_OPEN_PAD", TOKEN_PARAM_PAD_INDEX="12"), "-4")
                self.assertEqual(await self.code(ws, "TOKEN_CMD_SIGNATURE_START"), "-5")
                self.assertEqual(await self.control({"cmd": "disconnect"}), {"ok": True})
                self.assertEqual(await self.code(ws, "TOKEN_CMD_GET_INTERFACE_VERSION"), "0")
        self.run_async(go())
        self.assert_still_serving_and_ends_on_sigterm()


if __name__ == "__main__":
    server_blackbox.run_tests("--binary", "--probe", "--scripts")
