#!/usr/bin/env python3
"""Self-check of the fake back-office: run with `python3 -m unittest` or directly."""

import html.parser
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import fakeoffice  # noqa: E402

SERVER = os.path.join(HERE, "fakeoffice.py")
CHECK = os.path.join(HERE, "check_csv.py")
CONTROLS = set(range(1, 32)) | {127}


def start(*args):
    """Starts the server; returns (process, base address)."""
    process = subprocess.Popen([sys.executable, SERVER, *args], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if not line.startswith("READY http://127.0.0.1:"):
        process.kill()
        raise AssertionError(f"the server did not start: {line!r}")
    return process, line.split()[1]


class Background:
    """A request on a thread of its own. Whatever it ends in, a reply or an
    error, is kept for the test and never printed; join() waits for the thread,
    so that none outlives the test that started it."""

    def __init__(self, work):
        self.outcome = None
        self.thread = threading.Thread(target=self._run, args=(work,))
        self.thread.start()

    def _run(self, work):
        try:
            self.outcome = work()
        except BaseException as e:  # kept, not printed: the test reads it
            self.outcome = e

    def alive(self):
        return self.thread.is_alive()

    def join(self, timeout=30):
        self.thread.join(timeout)
        if self.thread.is_alive():
            raise AssertionError(f"a request thread still runs after {timeout} s")
        return self.outcome


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None


def session_cookie(base):
    """Signs in; the session cookie as a Cookie header gives it."""
    data = urllib.parse.urlencode({"login_id": "shop", "passwd": "secret"}).encode()
    try:
        urllib.request.build_opener(NoRedirect).open(base + "/login", data=data, timeout=10)
    except urllib.error.HTTPError as e:
        return e.headers["Set-Cookie"].split(";")[0]
    raise AssertionError("sign-in did not redirect")


class Reply:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body


class PageReader(html.parser.HTMLParser):
    """What the program gets out of a page through the browser: the links that
    the serialised DOM offers to its two patterns, and the fields of
    "regist_newitem" as the browser reports them."""

    def __init__(self, address):
        super().__init__()
        self.address = address
        self.list_links, self.item_links = [], []
        self.controls = {}  # name -> list of dicts, in document order
        self._previous = None  # last token, for the span-then-anchor pattern
        self._anchor = None  # href of an attribute-only-href anchor, and its text so far
        self._form = None
        self._open = None  # open textarea or option collecting its text
        self._select = None

    def _href(self, value):
        # The href property: blanks and controls at the ends dropped, then resolved.
        return urllib.parse.urljoin(self.address, value.strip("".join(map(chr, range(33)))))

    def handle_starttag(self, tag, attrs):
        previous, self._previous = self._previous, ("start", tag, attrs)
        if tag == "a" and len(attrs) == 1 and attrs[0][0] == "href":
            href = self._href(attrs[0][1])
            if (previous and previous[:2] == ("start", "span") and len(previous[2]) == 1
                    and previous[2][0][0] == "class" and previous[2][0][1].lower() == "select"):
                self.list_links.append(href)
            self._anchor = [href, ""]
        elif tag == "a" or self._anchor:
            self._anchor = None
        if tag == "form":
            self._form = dict(attrs).get("name")
        if self._form != "regist_newitem":
            return
        a = dict(attrs)
        if tag in ("input", "textarea", "select"):
            self.controls.setdefault(a.get("name"), []).append(
                {"tag": tag, "type": a.get("type", "text"), "value": a.get("value"),
                 "checked": "checked" in a, "text": "", "options": []})
            if tag == "textarea":
                self._open = self.controls[a.get("name")][-1]
            elif tag == "select":
                self._select = self.controls[a.get("name")][-1]
        elif tag == "option":
            self._open = {"value": a.get("value"), "selected": "selected" in a, "text": ""}
            self._select["options"].append(self._open)

    def handle_endtag(self, tag):
        self._previous = ("end", tag)
        if tag == "a" and self._anchor and self._anchor[1] == "変更":
            self.item_links.append(self._anchor[0])
        if tag == "a":
            self._anchor = None
        if tag in ("textarea", "option"):
            self._open = None
        if tag == "form":
            self._form = None

    def handle_data(self, data):
        self._previous = ("data",)
        if self._anchor:
            self._anchor[1] += data
        if self._open is not None:
            self._open["text"] += data

    def field(self, name):
        elements = self.controls.get(name, [])
        if not elements:
            return ""
        e = elements[0]
        if e["tag"] == "textarea":
            # The parser drops one line break after the start tag; the program
            # writes line breaks as the form sends them, CR LF.
            text = e["text"].replace("\r\n", "\n").replace("\r", "\n")
            text = text[1:] if text.startswith("\n") else text
            return text.replace("\n", "\r\n")
        if e["tag"] == "select":
            chosen = next((o for o in e["options"] if o["selected"]), e["options"][0])
            return chosen["text"] if chosen["value"] is None else chosen["value"]
        if e["type"] == "radio":
            return next(("on" if x["value"] is None else x["value"]
                         for x in elements if x["checked"]), "")
        if e["type"] == "checkbox":
            return ("on" if e["value"] is None else e["value"]) if e["checked"] else ""
        return e["value"] or ""


class FakeOfficeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.process, cls.base = start("--items", "8", "--per-page", "3", "--seed", "5",
                                      "--expected-dir", cls.dir.name)
        with open(os.path.join(cls.dir.name, "expected.json"), encoding="utf-8") as f:
            cls.expected = json.load(f)

    @classmethod
    def tearDownClass(cls):
        returncode = None
        try:
            cls.post("/__control/shutdown")
            returncode = cls.process.wait(timeout=10)
        finally:
            if cls.process.poll() is None:
                cls.process.kill()
            cls.process.stdout.close()
            cls.process.stdin.close()
            cls.dir.cleanup()
        if returncode != 0:
            raise AssertionError(f"the server ended with exit status {returncode}")

    @classmethod
    def request(cls, path, data=None, cookie=None):
        headers = {"Cookie": f"session={cookie}"} if cookie else {}
        req = urllib.request.Request(path if path.startswith("http") else cls.base + path,
                                     data=data, headers=headers)
        try:
            with urllib.request.build_opener(NoRedirect).open(req, timeout=10) as r:
                return Reply(r.status, r.headers, r.read().decode("utf-8"))
        except urllib.error.HTTPError as e:
            return Reply(e.code, e.headers, e.read().decode("utf-8"))

    @classmethod
    def post(cls, path, fields=None, cookie=None):
        return cls.request(path, urllib.parse.urlencode(fields or {}).encode(), cookie)

    def sign_in(self):
        r = self.post("/login", {"login_id": "shop", "passwd": "secret", "submit": "ログイン"})
        self.assertEqual(r.status, 303)
        self.assertEqual(r.headers["Location"], fakeoffice.FIRST_LIST)
        cookie = r.headers["Set-Cookie"]
        self.assertRegex(cookie, r"^session=[\w-]+; Path=/; HttpOnly$")
        return cookie.split(";")[0].split("=", 1)[1]

    def test_expected_files(self):
        with open(os.path.join(self.dir.name, "expected.csv"), "rb") as f:
            data = f.read()
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"))
        header, _, rest = data[3:].partition(b"\r\n")
        self.assertEqual(len(header), 954)
        self.assertEqual(header.decode("ascii").split(","), list(fakeoffice.FIELDS))
        self.assertTrue(rest.endswith(b"\r\n"))
        self.assertEqual(len(self.expected), 8)
        self.assertTrue(all(len(r) == 72 and all(isinstance(v, str) for v in r) for r in self.expected))
        result = subprocess.run([sys.executable, CHECK, f.name, f.name[:-3] + "json"],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_quoting_rule(self):
        cases = [("", ""), ("abc", "abc"), ('"', '""""'), ("a,b", '"a,b"'), (" x", '" x"'),
                 ("a\tb", '"a\tb"'), ("a\r\nb", '"a\r\nb"'), ("\x01", '"\x01"'), ("\x7f", "\x7f"),
                 ("\u00a0\u3000", "\u00a0\u3000"), ("🍣変更", "🍣変更"), ('say "hi"', '"say ""hi"""')]
        for value, written in cases:
            with self.subTest(value=value):
                self.assertEqual(fakeoffice.csv_field(value), written)
        self.assertEqual(fakeoffice.csv_line([""] * 72), "," * 71 + "\r\n")

    def test_pages_need_a_session(self):
        for path in (fakeoffice.FIRST_LIST, "/rms/item/edit?id=00001&mode=edit",
                     "/RMS/Item/List?PAGE=002&sort=asc"):
            with self.subTest(path=path):
                r = self.request(path)
                self.assertEqual((r.status, r.headers["Location"]), (302, "/login"))
                r = self.request(path, cookie="forged")
                self.assertEqual(r.status, 302)
        r = self.post("/login", {"login_id": "shop", "passwd": "wrong"})
        self.assertEqual(r.status, 200)
        self.assertIsNone(r.headers["Set-Cookie"])
        self.assertIn('class="error"', r.body)
        self.assertIn('name="passwd"', self.request("/login").body)

    def test_walk_gives_the_expected_records(self):
        cookie = self.sign_in()
        start = urllib.parse.urljoin(self.base, fakeoffice.FIRST_LIST)
        waiting_lists, finished_lists = {start.lower(): start}, set()
        waiting_items, finished_items = {}, set()
        records = []
        while waiting_lists:
            key = min(waiting_lists)
            address = waiting_lists.pop(key)
            finished_lists.add(key)
            page = self.read(address, cookie)
            for link in page.list_links:
                if link.lower() not in finished_lists:
                    waiting_lists.setdefault(link.lower(), link)
            for link in page.item_links:
                if link.lower() not in finished_items:
                    waiting_items.setdefault(link.lower(), link)
            while waiting_items:
                key = min(waiting_items)
                item = self.read(waiting_items.pop(key), cookie)
                finished_items.add(key)
                records.append([item.field(name) for name in fakeoffice.FIELDS])
        self.assertEqual(len(finished_lists), 3)
        for n, (got, want) in enumerate(zip(records, self.expected)):
            for name, g, w in zip(fakeoffice.FIELDS, got, want):
                self.assertEqual(g, w, f"record {n + 1}, field {name}")
        self.assertEqual(len(records), len(self.expected))

    def test_edits_between_walks(self):
        cookie = self.sign_in()
        try:
            self.assertEqual(self.post("/__control/change?id=3&field=price",
                                       {"value": "1,980\r\n円"}).status, 200)
            self.assertEqual(self.post("/__control/hide?id=5&hidden=1").status, 200)
            self.assertEqual(self.post("/__control/change?id=3&field=nothing").status, 400)
            self.assertEqual(self.post("/__control/hide?id=99").status, 400)
            records = json.loads(self.request("/__control/records").body)
            want = [list(r) for r in self.expected if r[0] != "shop-00005"]
            for r in want:
                if r[0] == "shop-00003":
                    r[5] = "1,980\r\n円"
            self.assertEqual(records, want)
            item = self.read(self.base + "/rms/item/edit?id=00003&mode=edit", cookie)
            self.assertEqual(item.field("price"), "1,980\r\n円")
            for page in range(1, 4):
                listed = self.read(self.base + f"/rms/item/list?page={page:03d}&sort=asc", cookie)
                self.assertFalse(any("id=00005" in link for link in listed.item_links), page)
        finally:
            self.assertEqual(self.post("/__control/reset").status, 200)
        self.assertEqual(json.loads(self.request("/__control/records").body), self.expected)

    def read(self, address, cookie):
        r = self.request(address, cookie=cookie)
        self.assertEqual(r.status, 200, address)
        page = PageReader(address)
        # html.unescape drops references to control characters; a browser keeps them.
        page.feed(re.sub(r"&#(\d+);", lambda m: chr(int(m[1])) if int(m[1]) in CONTROLS else m[0], r.body))
        page.close()
        return page

    def test_expire_and_stats(self):
        cookie = self.sign_in()
        before = json.loads(self.request("/__control/stats").body)
        self.assertEqual(self.request("/rms/item/first").headers["Location"], fakeoffice.FIRST_LIST)
        self.assertEqual(self.request("/rms/item/edit?id=00002&mode=edit", cookie=cookie).status, 200)
        self.assertEqual(self.post("/__control/expire").status, 200)
        self.assertEqual(self.request(fakeoffice.FIRST_LIST, cookie=cookie).status, 302)
        after = json.loads(self.request("/__control/stats").body)
        self.assertEqual(after["item"] - before["item"], 1)
        self.assertEqual(after["list"] - before["list"], 1)
        self.assertEqual(after["login"] - before["login"], 0)
        self.assertEqual(after["items"].get("2", 0) - before["items"].get("2", 0), 1)

    def test_remember_me_lasts(self):
        for fields, lasting in (({}, False), ({"remember": "1"}, True)):
            with self.subTest(remember=lasting):
                r = self.post("/login", dict(fields, login_id="shop", passwd="secret"))
                self.assertEqual(r.status, 303)
                self.assertEqual("Max-Age=2592000" in r.headers["Set-Cookie"], lasting)
                token = r.headers["Set-Cookie"].split(";")[0].split("=", 1)[1]
                self.assertEqual(self.request(fakeoffice.FIRST_LIST, cookie=token).status, 200)

    def test_faults_on_request(self):
        cookie = self.sign_in()
        item = "/rms/item/edit?id=00004&mode=edit"
        fault = "/__control/fault?page=item&id=4&kind="
        self.assertEqual(self.post("/__control/fault?page=item&id=4&kind=teapot").status, 400)
        self.assertEqual(self.post(fault + "status500&count=2").status, 200)
        self.assertEqual(self.post(fault + "dialogs").status, 200)
        self.assertEqual(self.post(fault + "gone&count=2").status, 200)
        self.assertEqual([self.request(item, cookie=cookie).status for _ in range(2)], [500, 500])
        page = self.request(item, cookie=cookie)
        self.assertIn("alert(", page.body)
        self.assertIn("confirm(", page.body)
        self.assertIn('name="regist_newitem"', page.body)
        self.assertEqual([self.request(item, cookie=cookie).status for _ in range(2)], [404, 404])
        plain = self.request(item, cookie=cookie)
        self.assertNotIn("<script>", plain.body)
        self.assertEqual(page.body.split("<script>")[0], plain.body.split("</body>")[0])

        # The faults of a back-office in maintenance or whose sign-in has lapsed,
        # each once, then the page as usual.
        for kind, status, check in (
                ("xml503", 503, lambda r: r.headers["Content-Type"].startswith("application/xml")),
                ("replace", 200, lambda r: "location.replace(" in r.body),
                ("signin", 200, lambda r: 'type="password"' in r.body),
                ("signin401", 401, lambda r: 'type="password"' in r.body
                 and "WWW-Authenticate" not in r.headers),
                ("signin403", 403, lambda r: 'type="password"' in r.body),
                ("basicauth", 401, lambda r: r.headers["WWW-Authenticate"].startswith("Basic"))):
            with self.subTest(kind=kind):
                self.assertEqual(self.post(fault + kind).status, 200)
                reply = self.request(item, cookie=cookie)
                self.assertEqual(reply.status, status)
                self.assertTrue(check(reply), reply.body)
                self.assertEqual(self.request(item, cookie=cookie).body, plain.body)
        # Each fault served is timed, in order.
        stats = json.loads(self.request("/__control/stats").body)
        self.assertEqual(len(stats["fault_times"]), stats["fault"])
        self.assertEqual(stats["fault_times"], sorted(stats["fault_times"]))

        # A hung page answers nothing until it is released.
        self.assertEqual(self.post("/__control/fault?page=list&id=1&kind=hang").status, 200)
        load = Background(lambda: self.request(fakeoffice.FIRST_LIST, cookie=cookie).status)
        try:
            load.thread.join(0.5)
            self.assertTrue(load.alive())
        finally:
            self.assertEqual(self.post("/__control/release").status, 200)
            outcome = load.join()
        self.assertNotEqual(outcome, 200)  # the connection closes without a reply
        self.assertEqual(self.request(fakeoffice.FIRST_LIST, cookie=cookie).status, 200)

    def test_seeded_schedule_and_gate(self):
        cookie = self.sign_in()
        # The same seed and run give the same faults; faults of an earlier
        # schedule go.
        runs = [json.loads(self.post(f"/__control/schedule?seed={s}&run={r}").body)["faults"]
                for s, r in ((7, 0), (7, 1), (7, 0), (8, 0))]
        self.assertEqual(runs[0], runs[2])
        self.assertNotEqual(runs[:2] + runs[3:], [runs[0]] * 3)
        every = [f for seed in range(40)
                 for f in json.loads(self.post(f"/__control/schedule?seed={seed}").body)["faults"]]
        self.assertTrue({"signin", "moveon", "status429", "hang"}
                        <= {f["kind"].split(":")[0] for f in every})
        for f in every:
            self.assertEqual(f["lasting"], f["count"] == fakeoffice.LASTING_COUNT, f)
            self.assertTrue(1 <= f["id"] <= 8, f)
        self.assertEqual(json.loads(self.post("/__control/schedule").body), {"faults": []})

        item = "/rms/item/edit?id=00002&mode=edit"
        fault = "/__control/fault?page=item&id=2&kind="
        plain = self.request(item, cookie=cookie)
        for kind, check in (
                ("status429", lambda r: r.status == 429 and r.headers["Retry-After"] == "1"),
                ("gone410", lambda r: r.status == 410),
                ("signinpage", lambda r: r.status == 302 and r.headers["Location"] == "/login"),
                ("moveon:250", lambda r: r.status == 200 and "250" in r.body
                 and 'location.href = "/login"' in r.body
                 and r.body.split("<script>")[0] == plain.body.split("</body>")[0])):
            with self.subTest(kind=kind):
                self.assertEqual(self.post(fault + kind).status, 200)
                reply = self.request(item, cookie=cookie)
                self.assertTrue(check(reply), (reply.status, reply.body))
                self.assertEqual(self.request(item, cookie=cookie).body, plain.body)
        self.assertEqual(self.post("/__control/schedule").status, 200)
        self.assertEqual(self.post(fault + "gone410").status, 200)
        self.request(item, cookie=cookie)
        self.assertEqual(json.loads(self.request("/__control/stats").body)["faults_served"],
                         ["item/2/gone410"])

        # Two page requests pass the gate, the third waits until it opens; the
        # control addresses always pass.
        stats = lambda: json.loads(self.request("/__control/stats").body)
        served = stats()["pages_served"]
        self.assertEqual(json.loads(self.post("/__control/gate?after=2").body)["after"], served + 2)
        self.assertEqual(self.request(item, cookie=cookie).status, 200)
        self.assertEqual(self.request("/login").status, 200)
        held = urllib.request.Request(self.base + item, headers={"Cookie": f"session={cookie}"})
        with self.assertRaises(OSError):  # no answer within the time given
            urllib.request.urlopen(held, timeout=0.5)
        self.assertEqual(stats()["pages_held"], 1)
        self.assertEqual(stats()["pages_served"], served + 2)
        self.assertEqual(self.post("/__control/gate").status, 200)
        self.assertEqual(self.request(item, cookie=cookie).status, 200)

    def test_stops_on_stdin_end_and_signals(self):
        for how in ("stdin", "SIGTERM", "SIGINT", "shutdown"):
            with self.subTest(how):
                process, base = start("--items", "1")
                if how == "stdin":
                    process.stdin.close()
                elif how == "shutdown":
                    urllib.request.urlopen(base + "/__control/shutdown", data=b"", timeout=10).close()
                else:
                    process.send_signal(getattr(signal, how))
                self.assertEqual(process.wait(timeout=10), 0)
                self.assertEqual(process.stdout.read(), "")
                process.stdout.close()
                if not process.stdin.closed:
                    process.stdin.close()


class ItemDelayTest(unittest.TestCase):
    def test_late_item_pages_hold_up_no_other_request(self):
        # Item pages are held far longer than the test needs, so that they are
        # certainly still in flight while the other requests are answered.
        process, base = start("--items", "4", "--item-delay", "60000")
        late = []
        try:
            cookie = session_cookie(base)
            finished = []

            def fetch(item_id):
                req = urllib.request.Request(f"{base}/rms/item/edit?id={item_id:05d}&mode=edit",
                                             headers={"Cookie": cookie})
                urllib.request.urlopen(req, timeout=120).read()
                finished.append(item_id)

            late += [Background(lambda i=i: fetch(i)) for i in (1, 2)]
            stats = {}
            while stats.get("item", 0) < 2:
                stats = json.loads(urllib.request.urlopen(base + "/__control/stats", timeout=10).read())
            req = urllib.request.Request(base + fakeoffice.FIRST_LIST, headers={"Cookie": cookie})
            with urllib.request.urlopen(req, timeout=10) as reply:
                self.assertEqual(reply.status, 200)
            self.assertEqual(finished, [])
        finally:
            process.kill()
            process.wait(timeout=10)
            process.stdout.close()
            process.stdin.close()
            # Killing the server ends the late requests with an error.
            for request in late:
                request.join()


class OneItemAtATimeTest(unittest.TestCase):
    def test_a_second_item_request_at_once_is_refused(self):
        # The first item page is held far longer than the test needs.
        process, base = start("--items", "4", "--item-delay", "60000", "--one-item-at-a-time")
        held = None
        try:
            cookie = session_cookie(base)

            def fetch(item_id, timeout):
                req = urllib.request.Request(f"{base}/rms/item/edit?id={item_id:05d}&mode=edit",
                                             headers={"Cookie": cookie})
                try:
                    with urllib.request.urlopen(req, timeout=timeout) as reply:
                        return reply.status, None
                except urllib.error.HTTPError as e:
                    return e.code, e.headers["Retry-After"]

            held = Background(lambda: fetch(1, 120))
            stats = {}
            while stats.get("item_in_flight", 0) < 1:
                stats = json.loads(urllib.request.urlopen(base + "/__control/stats", timeout=10).read())
            self.assertEqual(fetch(2, 10), (429, "2"))
            self.assertEqual(fetch(3, 10), (429, "2"))
            # List pages are not held back.
            req = urllib.request.Request(base + fakeoffice.FIRST_LIST, headers={"Cookie": cookie})
            with urllib.request.urlopen(req, timeout=10) as reply:
                self.assertEqual(reply.status, 200)
            stats = json.loads(urllib.request.urlopen(base + "/__control/stats", timeout=10).read())
            self.assertEqual((stats["refused"], stats["item_in_flight"]), (2, 1))
        finally:
            process.kill()
            process.wait(timeout=10)
            process.stdout.close()
            process.stdin.close()
            # Killing the server ends the held request with an error.
            outcome = held.join() if held else None
        self.assertIsInstance(outcome, OSError)


class SlowWithLoadTest(unittest.TestCase):
    def test_each_request_at_once_waits_longer(self):
        # Both item pages are held far longer than the test needs; the second
        # comes while the first is answered and waits 2.2 times as long.
        process, base = start("--items", "4", "--item-delay", "30000", "--slow-with-load", "2.2")
        held = []
        try:
            cookie = session_cookie(base)

            def fetch(item_id):
                req = urllib.request.Request(f"{base}/rms/item/edit?id={item_id:05d}&mode=edit",
                                             headers={"Cookie": cookie})
                return urllib.request.urlopen(req, timeout=120)

            def stats():
                return json.loads(urllib.request.urlopen(base + "/__control/stats", timeout=10).read())

            for item_id, wait in ((1, 30000), (2, 66000)):
                held.append(Background(lambda item_id=item_id: fetch(item_id)))
                deadline = time.monotonic() + 30
                while stats().get("item_wait_max", 0) < wait and time.monotonic() < deadline:
                    pass
                self.assertEqual(stats()["item_wait_max"], wait)
        finally:
            process.kill()
            process.wait(timeout=10)
            process.stdout.close()
            process.stdin.close()
            for request in held:
                request.join()


def stop(process, directory):
    """Ends a fake back-office started by start() and removes its folder."""
    process.kill()
    process.wait(timeout=10)
    process.stdout.close()
    process.stdin.close()
    directory.cleanup()


def read_item(base, cookie, item_id):
    """An item's edit page as served, and the record of field values read from it."""
    req = urllib.request.Request(f"{base}/rms/item/edit?id={item_id:05d}&mode=edit",
                                 headers={"Cookie": cookie})
    body = urllib.request.urlopen(req, timeout=10).read().decode("utf-8")
    page = PageReader(base)
    page.feed(re.sub(r"&#(\d+);",
                     lambda m: chr(int(m[1])) if int(m[1]) in CONTROLS else m[0], body))
    page.close()
    return body, [page.field(name) for name in fakeoffice.FIELDS]


class HeavyPagesTest(unittest.TestCase):
    def test_heavy_pages_hold_the_same_records_and_their_weight(self):
        directory = tempfile.TemporaryDirectory()
        process, base = start("--items", "3", "--per-page", "3", "--heavy-pages",
                              "--picture-delay", "0", "--expected-dir", directory.name)
        try:
            with open(os.path.join(directory.name, "expected.json"), encoding="utf-8") as f:
                expected = json.load(f)
            cookie = session_cookie(base)
            port = base.rsplit(":", 1)[1]
            records, resources = [], set()
            for item_id in (1, 2, 3):
                body, record = read_item(base, cookie, item_id)
                records.append(record)
                resources.update(re.findall(r'(?:src|href)="(/static/[^"]+|http://[^"]+)"', body))
            self.assertEqual(sorted(map(json.dumps, records)), sorted(map(json.dumps, expected)))
            pictures = [r for r in resources if r.startswith(f"http://localhost:{port}/pictures/")]
            self.assertEqual(len(pictures), 3 * fakeoffice.HEAVY_PICTURES)
            static = sorted(r for r in resources if r.startswith("/static/"))
            self.assertEqual(len(static), 3 + fakeoffice.HEAVY_ICONS)
            for path in static + ["/static/shop.woff2"]:
                with urllib.request.urlopen(base + path, timeout=10) as reply:
                    self.assertEqual(reply.headers["Cache-Control"], "max-age=86400", path)
            for address in pictures[:2] + [f"http://localhost:{port}/pictures/check.gif"]:
                with urllib.request.urlopen(address, timeout=10) as reply:
                    self.assertEqual((reply.status, reply.headers["Cache-Control"]),
                                     (200, "no-store"), address)
            login = urllib.request.urlopen(base + "/login", timeout=10).read().decode("utf-8")
            self.assertIn("/pictures/check.gif", login)
            stats = json.loads(urllib.request.urlopen(base + "/__control/stats", timeout=10).read())
            self.assertEqual({k: stats[k] for k in fakeoffice.HEAVY_KINDS},
                             {"heavy_css": 1, "heavy_font": 1, "heavy_script": 2,
                              "heavy_icon": fakeoffice.HEAVY_ICONS, "heavy_picture": 2,
                              "heavy_check": 1})
        finally:
            stop(process, directory)


class CaptionBytesTest(unittest.TestCase):
    def test_long_captions_on_the_pages_and_in_the_expected_files(self):
        directory = tempfile.TemporaryDirectory()
        process, base = start("--items", "2", "--per-page", "2", "--caption-bytes", "50000",
                              "--expected-dir", directory.name)
        try:
            with open(os.path.join(directory.name, "expected.json"), encoding="utf-8") as f:
                expected = json.load(f)
            with open(os.path.join(directory.name, "expected.csv"), "rb") as f:
                self.assertGreater(len(f.read()), 2 * 50000)
            column = fakeoffice.FIELDS.index("catalog_caption")
            cookie = session_cookie(base)
            records = []
            for item_id in (1, 2):
                records.append(read_item(base, cookie, item_id)[1])
                self.assertGreaterEqual(len(records[-1][column].encode("utf-8")), 50000)
            self.assertEqual(sorted(map(json.dumps, records)), sorted(map(json.dumps, expected)))
        finally:
            stop(process, directory)


class DemoShopTest(unittest.TestCase):
    def test_plausible_items_that_change_between_walks(self):
        directory = tempfile.TemporaryDirectory()
        process, base = start("--items", "36", "--per-page", "12", "--demo",
                              "--expected-dir", directory.name)
        try:
            with open(os.path.join(directory.name, "expected.json"), encoding="utf-8") as f:
                expected = {r[0]: r for r in json.load(f)}
            column = {name: n for n, name in enumerate(fakeoffice.FIELDS)}
            records = expected.values()
            # What a shop would write: distinct numbers and names, prices and
            # stock as digits, and still a line break, a quote and an emoji.
            self.assertEqual(len(expected), 36)
            self.assertEqual(len({r[column["item_name"]] for r in records}), 36)
            for r in records:
                self.assertRegex(r[column["mng_number"]], r"^[a-z]{2}-\d{4}$")
                self.assertRegex(r[column["price"]], r"^[1-9]\d{2,4}$")
                self.assertRegex(r[column["inventory"]], r"^\d+$")
                self.assertNotIn("TRAP", "".join(r))
            self.assertTrue(any("\r\n" in r[column["catalog_caption"]] for r in records))
            self.assertTrue(any('"' in r[column["item_name"]] for r in records))
            self.assertTrue(any("🎁" in r[column["catch_copy"]] for r in records))

            cookie = session_cookie(base)

            def list_page():
                req = urllib.request.Request(base + fakeoffice.FIRST_LIST, headers={"Cookie": cookie})
                return urllib.request.urlopen(req, timeout=10).read().decode("utf-8")

            def walk(ids=range(1, 37)):
                return {r[0]: r for r in (read_item(base, cookie, i)[1] for i in ids)}
            # The list pages name the items and hold no links a newcomer
            # would wonder about.
            page = list_page()
            self.assertIn("今治タオル", page)
            self.assertNotIn(f"page={fakeoffice.TRAP_PAGE}", page)
            self.assertNotIn(">blank<", page)
            first = walk()
            self.assertEqual(first, expected)
            # A list page after a whole walk: three items changed, in the
            # fields a shop changes from day to day.
            list_page()
            second = walk()
            changed = {(number, name) for number in first for name, a, b in
                       zip(fakeoffice.FIELDS, first[number], second[number]) if a != b}
            self.assertEqual(len({number for number, _ in changed}), 3, changed)
            self.assertLessEqual({name for _, name in changed},
                                 {"price", "catch_copy", "mobile_catch_copy", "mobile_caption",
                                  "inventory", "stock_notify_flag"})
            # A list page in the middle of a walk changes nothing.
            list_page()
            half = walk(range(1, 19))
            list_page()
            self.assertEqual(walk(range(1, 19)), half)
        finally:
            stop(process, directory)


class OffSiteLinksTest(unittest.TestCase):
    def test_first_list_page_links_off_the_site_with_the_patterns(self):
        directory = tempfile.TemporaryDirectory()
        process, base = start("--items", "4", "--per-page", "2", "--off-site-links")
        try:
            cookie = session_cookie(base)
            port = base.rsplit(":", 1)[1]

            def page(number):
                req = urllib.request.Request(f"{base}/rms/item/list?page={number:03d}&sort=asc",
                                             headers={"Cookie": cookie})
                return urllib.request.urlopen(req, timeout=10).read().decode("utf-8")
            first = page(1)
            lists = re.findall(r'<span class="?select"?><a href="([^"]+)">', first, re.I)
            items = re.findall(r'<a href="([^"]+)">変更</a>', first, re.I)
            self.assertIn(f"http://localhost:{port}/rms/item/list?page=999&amp;sort=asc", lists)
            self.assertIn("file:///etc/hostname", items)
            self.assertTrue(any(i.startswith("javascript:") for i in items), items)
            self.assertNotIn("localhost", page(2))
        finally:
            stop(process, directory)


class CheckCsvTest(unittest.TestCase):
    def test_verdicts(self):
        records = [[f"r{n}c{c}" for c in range(72)] for n in range(3)]
        records[1][5] = 'a "b",\nc'
        good = "".join(fakeoffice.csv_line(r) for r in [fakeoffice.FIELDS] + records)
        prefix = "".join(fakeoffice.csv_line(r) for r in [fakeoffice.FIELDS] + records[:2])
        cases = [
            ("match", good, [], 0, "OK"),
            ("prefix", prefix, ["--prefix"], 0, "OK"),
            ("prefix without --prefix", prefix, [], 1, "holds 2 records, expected 3"),
            ("cut row", prefix + "r2c0,r2c1", ["--prefix"], 1, "row 3 (ending on line 5) has 2 values"),
            ("wrong value", good.replace("r2c7", "r2cX"), [], 1, "row 3 (ending on line 5), column regular_price_type"),
            ("LF line ends", good.replace("\r\n", "\n"), [], 1, "bytes differ at offset 957"),
        ]
        with tempfile.TemporaryDirectory() as d:
            expected = os.path.join(d, "expected.json")
            with open(expected, "w", encoding="utf-8") as f:
                json.dump(records, f)
            for name, content, flags, code, message in cases:
                with self.subTest(name):
                    path = os.path.join(d, "out.csv")
                    with open(path, "wb") as f:
                        f.write(b"\xef\xbb\xbf" + content.encode("utf-8"))
                    r = subprocess.run([sys.executable, CHECK, *flags, path, expected],
                                       capture_output=True, text=True)
                    self.assertEqual(r.returncode, code, r.stdout)
                    self.assertIn(message, r.stdout)


def tearDownModule():
    # A thread left running would print after its test, or when the
    # interpreter ends, and could make the run fail by itself.
    left = [t.name for t in threading.enumerate() if t is not threading.main_thread()]
    if left:
        raise AssertionError(f"threads outlived their tests: {left}")


if __name__ == "__main__":
    unittest.main()
