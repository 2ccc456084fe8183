#!/usr/bin/python3
"""Black-box tests of what the built VTPadServer leaves on the simulated pad's display, which
the driver's control socket writes out as a picture.

usage: pad_screen_blackbox.py --binary PATH --scripts DIR [unittest arguments...]
"""
import json
import os
import tempfile

from PIL import Image
import websockets

import server_blackbox
from server_blackbox import Server, ServerCase, pad_control


def field_list(texts):
    return [{"TOKEN_PARAM_FIELD_ID": f"f{i}", "TOKEN_PARAM_FIELD_TEXT": text} for i, text in enumerate(texts)]


class Screens(ServerCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vtpad-screens-")
        config = os.path.join(self.folder, "pads.json")
        with open(config, "w") as f:
            json.dump({"pads": [{"type": 15}]}, f)  # group C: 800 x 480, title bar 56
        # No PadConfig.ini of the machine steers the search.
        self.server = Server(env={"VTPADSIM_CONFIG": config, "PROGRAMDATA": self.folder}).start()
        self.dumps = 0

    def tearDown(self):
        super().tearDown()
        for name in os.listdir(self.folder):
            os.unlink(os.path.join(self.folder, name))
        os.rmdir(self.folder)

    def screen(self):
        """The display as the signer sees it."""
        self.dumps += 1
        path = os.path.join(self.folder, f"screen{self.dumps}.png")
        answer = pad_control(self.server, {"cmd": "dump", "memory": 0, "file": path})
        self.assertTrue(answer.get("ok"), answer)
        with Image.open(path) as picture:
            return picture.convert("RGB")

    async def open_pad(self, ws):
        for cmd, params in (("TOKEN_CMD_SET_INTERFACE_VERSION", {"TOKEN_PARAM_VERSION": "3.1.0.0"}),
                            ("TOKEN_CMD_SEARCH_FOR_PADS", {}),
                            ("TOKEN_CMD_OPEN_PAD", {"TOKEN_PARAM_PAD_INDEX": "0"})):
            self.assertEqual((await self.ask(ws, cmd, **params))["TOKEN_PARAM_RETURN_CODE"], "0", cmd)

    def test_a_refused_dialog_leaves_the_screen_as_it_was(self):
        async def go():
            async with websockets.connect(self.server.url(), max_size=None) as ws:
                await self.open_pad(ws)
                started = await self.ask(ws, "TOKEN_CMD_SIGNATURE_START", TOKEN_PARAM_FIELD_NAME="Signature")
                self.assertEqual(started["TOKEN_PARAM_RETURN_CODE"], "0")
                before = self.screen()
                # The font search measures the first text at every size, then finds a word too
                # wide for the display.
                refused = await self.ask(ws, "TOKEN_CMD_SELECTION_DIALOG",
                                         TOKEN_PARAM_FIELD_LIST=field_list(["ÄÖÜ ÂÊÎ", "ÄÖÜÉ" * 2000]))
                self.assertEqual(refused["TOKEN_PARAM_RETURN_CODE"], "-3")
                after = self.screen()
                changed = sum(a != b for a, b in zip(before.getdata(), after.getdata()))
                self.assertEqual(changed, 0, "pixels changed by a refused dialog")
        self.run_async(go())

    def test_a_field_that_moves_to_the_next_page_leaves_nothing_on_this_one(self):
        texts = [f"Field {i}: I accept clause {i} of the agreement gjpqy" +
                 (" and the annex on the processing of personal data that belongs to it, gjpqy" if i % 3 == 0 else "")
                 for i in range(1, 31)]

        async def go():
            async with websockets.connect(self.server.url(), max_size=None) as ws:
                await self.open_pad(ws)
                shown = await self.ask(ws, "TOKEN_CMD_SELECTION_DIALOG", TOKEN_PARAM_FIELD_LIST=field_list(texts))
                self.assertEqual(shown["TOKEN_PARAM_RETURN_CODE"], "0")
                # The fields fill the first page nearly to its end; the next one would not fit.
                # Drawn regardless, its top part would reach down to the bottom row.
                first_page = self.screen()
                width, height = first_page.size
                pixels = first_page.load()
                bottom_ink = sum(pixels[x, height - 1] != (255, 255, 255) for x in range(width))
                self.assertEqual(bottom_ink, 0, "ink in the bottom row: a field runs past the bottom edge")
        self.run_async(go())


if __name__ == "__main__":
    server_blackbox.run_tests("--binary", "--scripts")
