"""`mivo_host serve` in a real browser (headless Chromium through Selenium):
a pick and its tally, the selection cleared by the deselect timer, a status
text with a quote, a switch from elsewhere, a command request, the panel
ended and made again, the recording downloaded and played, a page of
another origin that cannot drive the panel, the debug output of
DEBUG_MODULE among the trace's lines, and the alarm group of ALARM_MODULE
drawn with every state its controls hold, in a window 700 px wide. Keeps a
screenshot.

usage: serve_browser_test.py MIVO_HOST MODULE WORK_DIR DEBUG_MODULE HUNG_MODULE ALARM_MODULE"""
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from serve_support import END_SIGNALS, host_command, served

HOST, MODULE, WORK, DEBUG_MODULE = sys.argv[1:5]
ALARM_MODULE = sys.argv[6]
LIMIT = 10  # seconds any awaited change may take on a slow machine


def find_program(setting, *names):
    """A program named by an environment setting, else the first of `names` on PATH."""
    chosen = os.environ.get(setting)
    if chosen:
        return chosen
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    raise unittest.SkipTest("no %s on PATH (set %s)" % (" or ".join(names), setting))


def start_browser(profile, downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = find_program("MIVO_CHROMIUM", "chromium", "chromium-browser")
    # Headless on a closed network: no background connections, no first-run work.
    for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1280,960", "--user-data-dir=" + profile):
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium will not start as root otherwise
    driver = webdriver.Chrome(service=Service(find_program("MIVO_CHROMEDRIVER", "chromedriver")), options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return driver


class foreign_page(http.server.BaseHTTPRequestHandler):
    """A page of another origin that tries to pick source 5 on the served panel."""
    target = ""

    def do_GET(self):
        body = ("<script>fetch('%sapi/pick', {method: 'POST', mode: 'no-cors', body: "
                "JSON.stringify({panel: '1', control: 'Sources', item: 5})})"
                ".finally(() => { document.title = 'tried'; });</script>" % self.target).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class in_a_browser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="serve_browser_")
        cls.downloads = os.path.join(cls.scratch, "downloads")
        os.mkdir(cls.downloads)
        cls.server = served(HOST, MODULE)
        cls.driver = start_browser(os.path.join(cls.scratch, "profile"), cls.downloads)
        cls.driver.get(cls.server.url)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        code, _, err = cls.server.end()
        shutil.rmtree(cls.scratch, ignore_errors=True)
        assert code == 0, err

    def wait_until(self, condition, what):
        return WebDriverWait(self.driver, LIMIT, poll_frequency=0.05).until(lambda d: condition(), what)

    def find(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def tally(self):
        return self.find('[data-panel="1"][data-control="Mon_TALLY"] .value').text

    def trace_has(self, text):
        return text in self.find("#trace").text

    def submit(self, form_fields, button):
        for field, value in form_fields.items():
            box = self.find("#" + field)
            box.clear()
            box.send_keys(value)
        self.find("#" + button).click()

    def test_1_pick_tally_and_deselect(self):
        source_3 = self.wait_until(
            lambda: self.driver.find_elements(By.CSS_SELECTOR, '[data-panel="1"][data-control="Sources"][data-item="3"]'),
            "the selector drawn")[0]
        self.assertEqual(source_3.text, "SRC 3")
        self.wait_until(lambda: self.tally() == "SRC 16", "the first tally")
        source_3.click()
        self.wait_until(lambda: self.tally() == "SRC 3", "the tally of the pick")
        self.wait_until(lambda: self.trace_has('1/Sources select="3"'), "the pick in the trace")
        self.wait_until(lambda: self.trace_has('1/Sources select="-1"'), "the selection cleared by the timer")
        self.wait_until(lambda: source_3.get_attribute("aria-pressed") == "false" and
                        not self.driver.find_elements(By.CSS_SELECTOR, "button.selected"), "no item marked")
        self.assertEqual(self.find('#crosspoints tr[data-device="12"][data-destination="64"]').text, "12 64 3 SRC 3")

    def test_2_status_route_and_request(self):
        self.submit({"status-text": "Cam's 3"}, "status-send")
        self.wait_until(lambda: self.tally() == "Cam`s 3", "the status text under the quote rule")
        self.submit({"route-source": "9"}, "route-send")
        self.wait_until(lambda: self.tally() == "SRC 9", "the switch made elsewhere")
        self.submit({"request-text": "volume.up=3"}, "request-send")
        self.wait_until(lambda: self.find("#answer").get_attribute("data-count") == "1", "the answer")
        self.assertEqual(self.find("#answer").text, "null (no answer)")
        self.assertTrue(self.trace_has('3 command request text="volume.up=3"') or self.trace_has("volume.up=3"))
        self.driver.save_screenshot(os.path.join(WORK, "serve.png"))

    def test_3_end_and_make_again(self):
        self.find("#panel-end").click()
        self.wait_until(lambda: self.driver.find_elements(By.ID, "no-panel"), "the panel gone")
        self.assertTrue(self.trace_has("panel>host  AS"))
        # What cannot act without a panel is disabled; making a new one is not.
        for button in ("#panel-end", "#status-send", "#request-send"):
            self.assertFalse(self.find(button).is_enabled(), button)
        self.assertTrue(self.find("#panel-start").is_enabled())
        self.find("#panel-start").click()
        self.wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, '[data-control="Mon_TALLY"] .value') and
                        self.tally() == "SRC 9", "the new panel with the router's tally")
        self.assertIn("panel object #2", self.find("#object").text)

    def test_4_the_downloaded_recording_plays(self):
        self.find("#download").click()
        saved = os.path.join(self.downloads, "session.scenario")
        self.wait_until(lambda: os.path.exists(saved), "the download")
        kept = os.path.join(WORK, "serve_browser.scenario")
        shutil.copyfile(saved, kept)
        with open(kept) as f:
            text = f.read()
        self.assertIn("pick 1 Sources 3", text)
        self.assertIn("status 12 64 \"Cam's 3\"", text)
        played = subprocess.run(host_command(HOST, "play", "--trace=none", MODULE, kept), capture_output=True, text=True)
        self.assertEqual(played.returncode, 0, played.stderr + text)
        self.assertRegex(played.stderr, r"(\d+) of \1 expectations met, 0 contract breaches")

    def test_5_another_origin_cannot_drive_the_panel(self):
        foreign_page.target = self.server.url
        other = http.server.ThreadingHTTPServer(("127.0.0.1", 0), foreign_page)
        threading.Thread(target=other.serve_forever, daemon=True).start()
        try:
            self.driver.get("http://127.0.0.1:%d/" % other.server_port)
            self.wait_until(lambda: self.driver.title == "tried", "the foreign page's attempt")
        finally:
            other.shutdown()
            other.server_close()
        # The attempt has had its answer, so a pick let through would have routed by now.
        self.assertEqual(self.server.state()["crosspoints"][0]["source"], 9)

    def test_6_the_modules_debug_output_in_the_trace(self):
        other = served(HOST, DEBUG_MODULE)
        try:
            self.driver.get(other.url)
            lines = self.wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, '#trace [data-kind="debug"]'),
                                    "a debug line")
            self.assertRegex(lines[0].text, r'^\[ +\d+ ms\] #1  panel>debug +"made a panel"$')
            self.assertIn("debug", lines[0].get_attribute("class"))
        finally:
            code, _, err = other.end()
        self.assertEqual(code, 0, err)

    def test_7_the_alarm_group_drawn_with_every_state_in_700_px(self):
        other = served(HOST, ALARM_MODULE)
        try:
            self.driver.set_window_size(700, 900)
            self.driver.get(other.url)
            link = '[data-panel="1"][data-control="alm_Link"]'
            self.wait_until(lambda: self.driver.find_elements(By.CSS_SELECTOR, link), "the alarm panel drawn")
            self.assertIsNone(self.find(link).get_attribute("data-state-alarm"))
            self.find('button[data-panel="1"][data-control="ActionAll"]').click()
            self.wait_until(lambda: self.find(link).get_attribute("data-state-alarm") == "1", "the alarm state drawn")
            self.assertEqual(self.find(link).get_attribute("data-state-value"), "1")
            self.assertEqual(self.find(link + " .states").text, "alarm 1\nvalue 1")
            power = '[data-panel="1"][data-control="alm_Power"]'
            self.assertEqual(self.find(power).get_attribute("data-state-alarm"), "1")
            self.find('button[data-panel="1"][data-control="AckAll"]').click()
            self.wait_until(lambda: self.find(link).get_attribute("data-state-alarm") == "4", "the acknowledge (level 4)")
            self.assertEqual(self.find(link).get_attribute("data-state-value"), "4")
            width = self.driver.execute_script("return document.documentElement.scrollWidth")
            self.assertLessEqual(width, 700, "the page is wider than its window")
            self.driver.save_screenshot(os.path.join(WORK, "serve_alarm.png"))
        finally:
            self.driver.set_window_size(1280, 960)
            code, _, err = other.end()
        self.assertEqual(code, 0, err)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
