"""`mivo_host serve`'s state and feed as clients read them: a page that opens
after actions made with no page open gets the newest state, every page reads
the same records, the documents are written as a JSON library writes them,
and eight clients acting at once are all answered and all recorded.

usage: serve_feed_test.py MIVO_HOST MODULE"""
import http.client
import json
import sys
import threading
import unittest

from serve_support import feed_reader as page, served, wait_for

HOST, MODULE = sys.argv[1:3]
ODD_TEXT = 'Cam "1" \\ \t \u00e9 \x01 \x7f end'


def selected(state):
    return state["panels"][0]["controls"][0]["selected"]


def pick(server, item):
    status, text = server.act("pick", {"panel": "1", "control": "Sources", "item": item})
    assert status == 200, text


class feed(unittest.TestCase):
    def setUp(self):
        self.server = served(HOST, MODULE)

    def tearDown(self):
        code, _, err = self.server.end()
        self.assertEqual(code, 0, err)

    def test_a_page_opened_after_actions_gets_the_newest_state_and_follows_on(self):
        for item in (3, 7, 5):
            pick(self.server, item)
        late = page(self.server.port)
        self.assertTrue(wait_for(lambda: late.last_state() is not None), late.events)
        self.assertEqual(selected(late.last_state()), 5)
        pick(self.server, 9)
        self.assertTrue(wait_for(lambda: selected(late.last_state()) == 9), late.events)
        late.close()
        pick(self.server, 2)  # with no page open again
        again = page(self.server.port)
        self.assertTrue(wait_for(lambda: again.last_state() is not None and selected(again.last_state()) == 2),
                        again.events)
        again.close()

    def test_pages_read_the_same_records_written_as_a_json_library_writes_them(self):
        pages = [page(self.server.port), page(self.server.port)]
        self.assertTrue(wait_for(lambda: all(p.last_state() for p in pages)))
        pick(self.server, 4)
        status, text = self.server.act("status", {"device": 12, "index": 64, "text": ODD_TEXT})
        self.assertEqual(status, 200, text)
        shown = lambda p: p.last_state()["panels"][0]["controls"][1]["text"] == ODD_TEXT  # noqa: E731
        self.assertTrue(wait_for(lambda: all(shown(p) for p in pages)))
        records = pages[0].data("trace")
        self.assertTrue(any(ODD_TEXT in json.loads(r).get("text", "") for r in records), records)
        self.assertEqual(pages[1].data("trace")[:len(records)], records)
        for record in records:  # in the order the fields were written, escapes as the library writes them
            self.assertEqual(json.dumps(json.loads(record), separators=(",", ":"), ensure_ascii=False), record)
        status, text = self.server.request("GET", "/api/state")
        self.assertEqual(status, 200, text)
        state = json.loads(text)
        self.assertEqual(state["panels"][0]["controls"][1]["text"], ODD_TEXT)
        self.assertEqual(json.dumps(state, sort_keys=True, separators=(",", ":"), ensure_ascii=False), text)
        for p in pages:
            p.close()

    def test_eight_clients_acting_at_once_are_all_answered_and_recorded(self):
        clients, picks = 8, 25
        refused = []

        def client(number):
            connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=20)
            for i in range(picks):
                body = json.dumps({"panel": "1", "control": "Sources", "item": 1 + (number + i) % 16})
                connection.request("POST", "/api/pick", body, {"Content-Type": "application/json"})
                answer = connection.getresponse()
                text = answer.read()
                if answer.status != 200:
                    refused.append((answer.status, text))
            connection.close()

        listening = page(self.server.port)
        threads = [threading.Thread(target=client, args=(n,)) for n in range(clients)]
        for each in threads:
            each.start()
        for each in threads:
            each.join()
        self.assertEqual(refused, [])
        status, recording = self.server.request("GET", "/api/recording")
        self.assertEqual(status, 200, recording)
        self.assertEqual(sum(line.startswith("pick ") for line in recording.splitlines()), clients * picks)
        newest = self.server.state()
        self.assertTrue(wait_for(lambda: selected(listening.last_state()) == selected(newest)))
        listening.close()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
