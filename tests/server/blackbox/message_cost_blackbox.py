#!/usr/bin/python3
"""Black-box tests: one message of the largest size a page may send, of a shape that is costly
to handle, costs the server no more than ten times its size, and is answered as it should be.

usage: message_cost_blackbox.py --binary PATH --scripts DIR [unittest arguments...]
Each server runs under an address-space limit of what it had mapped after serving a first
page, plus ten times the message: beyond that its allocations fail.
"""
import base64
import json
import resource
import struct
import unittest

from server_blackbox import Server, frame, handshake, read_frame, request, run_tests

MESSAGE_SIZE = 32 << 20
REQUEST_HEAD = '{"TOKEN_TYPE":"TOKEN_TYPE_REQUEST","TOKEN_CMD":"'


def message_of(head, filler, tail, size=MESSAGE_SIZE):
    return (head + filler * (size - len(head) - len(tail)) + tail).encode()


def bmp(side):
    """A 24-bit BMP of side by side pixels in a colour gradient."""
    row = (side * 3 + 3) // 4 * 4
    pixels = bytes((x + y) & 0xFF for y in range(side) for x in range(row))
    header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


class MessageCost(unittest.TestCase):
    def mapped_after_one_page(self):
        probe = Server().start()
        try:
            if probe.instrumented():
                self.skipTest("the sanitizers' runtimes reserve more address space than any limit here")
            s = handshake(probe.port)
            self.assertEqual(self.ask(s, request("TOKEN_CMD_GET_INTERFACE_VERSION"))["TOKEN_PARAM_RETURN_CODE"], "0")
            s.close()
            with open(f"/proc/{probe.process.pid}/status") as f:
                return int(next(line for line in f if line.startswith("VmSize:")).split()[1]) * 1024
        finally:
            probe.stop()

    def serve_within(self, message_size, env=None):
        limit = self.mapped + 10 * message_size
        server = Server(env=env, limits=[(resource.RLIMIT_AS, limit)]).start()
        self.addCleanup(server.stop)
        return server

    def connect(self, server):
        s = handshake(server.port)
        self.addCleanup(s.close)
        return s

    @staticmethod
    def ask(s, text):
        s.sendall(frame(0x1, text.encode() if isinstance(text, str) else text, mask=b""))
        opcode, payload = read_frame(s)
        assert opcode == 0x1, (opcode, payload[:200])
        return json.loads(payload)

    def assert_sound(self, server):
        self.assertIsNone(server.process.poll(), server.stderr()[-3000:])
        self.assertNotIn("bad_alloc", server.stderr())

    def setUp(self):
        self.mapped = self.mapped_after_one_page()

    def test_a_version_text_of_dots_keeps_the_version(self):
        # Traced, so that a step that ran out of memory and fell back on a default shows.
        server = self.serve_within(MESSAGE_SIZE, env={"VTPAD_TRACE": "1"})
        s = self.connect(server)
        message = message_of(REQUEST_HEAD + 'TOKEN_CMD_SET_INTERFACE_VERSION","TOKEN_PARAM_VERSION":"', ".", '"}')
        self.assertEqual(self.ask(s, message)["TOKEN_PARAM_RETURN_CODE"], "0")
        self.assertEqual(self.ask(s, request("TOKEN_CMD_GET_INTERFACE_VERSION"))["TOKEN_PARAM_VERSION"], "3.1.0.0")
        self.assert_sound(server)

    def test_an_unknown_type_is_ignored(self):
        server = self.serve_within(MESSAGE_SIZE)
        s = self.connect(server)
        s.sendall(frame(0x1, message_of('{"TOKEN_CMD":"TOKEN_CMD_GET_INTERFACE_VERSION","TOKEN_TYPE":"', "T", '"}'),
                        mask=b""))
        # The first answer is that to the next request: the unknown type got none.
        reply = self.ask(s, request("TOKEN_CMD_GET_INTERFACE_VERSION"))
        self.assertEqual((reply["TOKEN_CMD_ORIGIN"], reply["TOKEN_PARAM_RETURN_CODE"]),
                         ("TOKEN_CMD_GET_INTERFACE_VERSION", "0"))
        self.assert_sound(server)

    def test_a_long_api_command_name_is_echoed_whole(self):
        server = self.serve_within(MESSAGE_SIZE)
        s = self.connect(server)
        reply = self.ask(s, message_of(REQUEST_HEAD + "TOKEN_CMD_API_", "C", '"}'))
        self.assertEqual(reply["TOKEN_PARAM_RETURN_CODE"], "-5")
        self.assertEqual(len(reply["TOKEN_CMD_ORIGIN"]), MESSAGE_SIZE - len(REQUEST_HEAD) - 2)
        self.assert_sound(server)

    def test_the_largest_display_image_is_shown(self):
        image = base64.b64encode(bmp(2700)).decode()
        message = (REQUEST_HEAD + 'TOKEN_CMD_API_DISPLAY_SET_IMAGE","TOKEN_PARAM_X_POS":"0","TOKEN_PARAM_Y_POS":"0",'
                   '"TOKEN_PARAM_BITMAP":"' + image + '"}').encode()
        server = self.serve_within(len(message))
        s = self.connect(server)
        self.assertEqual(self.ask(s, request("TOKEN_CMD_API_DEVICE_GET_COUNT"))["TOKEN_PARAM_RETURN_CODE"], "1")
        opened = self.ask(s, request("TOKEN_CMD_API_DEVICE_OPEN", TOKEN_PARAM_INDEX="0"))
        self.assertEqual(opened["TOKEN_PARAM_RETURN_CODE"], "0")
        self.assertEqual(self.ask(s, message)["TOKEN_PARAM_RETURN_CODE"], "0")
        self.assert_sound(server)


if __name__ == "__main__":
    run_tests("--binary", "--scripts")
