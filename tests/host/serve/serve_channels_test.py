"""`mivo_host serve` and a module that takes what the host talks on: a
client whose request was being served when the module crashed gets a 500
with the reason before serve ends; after the module put a full device on
standard output and error the panel still answers; after it closed every
descriptor an outside SIGTERM still ends serve.

usage: serve_channels_test.py MIVO_HOST WORK_DIR ABORTING FULL_OUTPUTS [CLOSE_ALL]"""
import http.client
import os
import sys
import tempfile
import unittest

from serve_support import served

HOST, WORK, ABORTING, FULL_OUTPUTS = sys.argv[1:5]
CLOSE_ALL = sys.argv[5] if len(sys.argv) > 5 else None
PRESS = {"panel": "1", "control": "Sources", "command": "index=1"}


def serve_in_own_folder(module):
    """serve on `module`, in a fresh folder (its reproducers go there)."""
    return served(HOST, module, cwd=tempfile.mkdtemp(dir=WORK))


def ended(server, **options):
    """server.end(**options); a server still running after it is killed, so that no test leaves a process."""
    try:
        return server.end(**options)
    finally:
        if server.process.poll() is None:
            server.kill()


class channels(unittest.TestCase):
    def test_the_request_served_when_the_module_crashed_gets_500_with_the_reason(self):
        server = serve_in_own_folder(ABORTING)
        status, text = server.act("press", PRESS)
        code, _, err = ended(server, wait_only=True)
        self.assertEqual(status, 500, text)
        self.assertRegex(text, r"^the module crashed \((signal 6|abort)\) during code 2 \(button event\) into panel #1 "
                               r"at mivo_host-failures/serve-\d{8}-\d{6}-\d+\.scenario:\d+; serve ends\n$")
        self.assertEqual(code, 2, err)

    def test_a_full_device_on_the_standard_streams_leaves_the_panel_answering(self):
        server = serve_in_own_folder(FULL_OUTPUTS)
        for _ in range(2):
            self.assertEqual(server.act("press", PRESS)[0], 200)
        server.state()
        code, _, err = ended(server)
        self.assertEqual(code, 0, err)

    @unittest.skipIf(CLOSE_ALL is None, "closing every descriptor is a native module")
    def test_sigterm_ends_serve_after_the_module_closed_every_descriptor(self):
        server = serve_in_own_folder(CLOSE_ALL)
        try:
            server.act("press", PRESS)  # the connection is closed under the answer
        except (OSError, http.client.HTTPException):
            pass
        code, _, err = ended(server)
        self.assertEqual(code, 0, err)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
