#!/usr/bin/env python3
"""A fake merchant back-office on loopback for the window tests and benchmarks.

It serves a sign-in page, paged item-list pages and item edit pages whose form
"regist_newitem" holds the 72 item fields, all generated on request from
(--seed, item id) so that memory stays flat whatever --items is. With
--expected-dir it first writes the CSV that a whole walk started on the first
list page must produce, computed from its own data.

Python 3 standard library only. See README.md for the addresses.
"""

import argparse
import hmac
import html
import http.cookies
import http.server
import json
import math
import os
import random
import re
import secrets
import signal
import sys
import threading
import time
import urllib.parse

FIELDS = (
    "mng_number", "item_number", "item_name", "catch_copy", "mobile_catch_copy",
    "price", "dual_price_id", "regular_price_type", "regular_price", "tax_flag",
    "postage_flag", "soryo_kbn1", "soryo_kbn2", "postage", "daibiki_flag",
    "noshi_flag", "sell_flag", "release_date_year", "release_date_month",
    "release_date_day", "panf_flag", "ask_flag", "stock_notify_flag",
    "sale_stime_year", "sale_stime_month", "sale_stime_day", "sale_stime_hour",
    "sale_stime_min", "sale_etime_year", "sale_etime_month", "sale_etime_day",
    "sale_etime_hour", "sale_etime_min", "units_type", "units", "inventory_type",
    "inventory", "nokori", "restore_inventory_flag", "backorder_flag",
    "normal_delvdate_id", "catalog_caption", "mobile_caption", "smart_caption",
    "display_caption", "image_url1", "image_alt1", "image_url2", "image_alt2",
    "image_url3", "image_alt3", "image_search_url", "movie_url", "genre_id",
    "tag_id", "rcatalogid_type", "rcatalog_id", "catalogId_exemption_reason",
    "plural_item_page", "category_1", "category_2", "category_3", "category_4",
    "category_5", "item_weight", "limited_flag", "limited_passwd", "depot_flag",
    "ha_name", "va_name", "inventory_disp_type", "inventory_disp",
)
assert len(FIELDS) == 72

LIST_PATH = "/rms/item/list"
EDIT_PATH = "/rms/item/edit"
FIRST_LIST = LIST_PATH + "?page=001&sort=asc"

# Pages and ids the near-miss links point at. They are never part of the data,
# so a walk that follows a near miss shows up as extra lines.
TRAP_PAGE = 999
TRAP_ITEM_BASE = 99000
MAX_ITEMS = TRAP_ITEM_BASE - 1
MAX_PAGES = TRAP_PAGE - 1

# Control kinds, chosen per field. "text" fields may take any one-line value:
# an input of type text or password drops CR and LF from its value, so line
# breaks only go into hidden inputs and text areas.
TEXT, PASSWORD, NUMBER, URL, HIDDEN, CHECK, RADIO, SELECT, AREA = (
    "text", "password", "number", "url", "hidden", "checkbox", "radio", "select", "textarea")

CONTROL = {
    "mng_number": TEXT, "item_number": TEXT, "item_name": TEXT, "catch_copy": TEXT,
    "mobile_catch_copy": TEXT, "price": TEXT, "dual_price_id": SELECT,
    "regular_price_type": RADIO, "regular_price": TEXT, "tax_flag": RADIO,
    "postage_flag": RADIO, "soryo_kbn1": CHECK, "soryo_kbn2": CHECK, "postage": TEXT,
    "daibiki_flag": RADIO, "noshi_flag": CHECK, "sell_flag": RADIO,
    "release_date_year": SELECT, "release_date_month": SELECT, "release_date_day": SELECT,
    "panf_flag": CHECK, "ask_flag": CHECK, "stock_notify_flag": CHECK,
    "sale_stime_year": TEXT, "sale_stime_month": SELECT, "sale_stime_day": SELECT,
    "sale_stime_hour": SELECT, "sale_stime_min": SELECT, "sale_etime_year": NUMBER,
    "sale_etime_month": SELECT, "sale_etime_day": SELECT, "sale_etime_hour": SELECT,
    "sale_etime_min": SELECT, "units_type": RADIO, "units": TEXT, "inventory_type": RADIO,
    "inventory": NUMBER, "nokori": HIDDEN, "restore_inventory_flag": CHECK,
    "backorder_flag": RADIO, "normal_delvdate_id": SELECT, "catalog_caption": AREA,
    "mobile_caption": AREA, "smart_caption": AREA, "display_caption": AREA,
    "image_url1": TEXT, "image_alt1": TEXT, "image_url2": HIDDEN, "image_alt2": TEXT,
    "image_url3": TEXT, "image_alt3": HIDDEN, "image_search_url": URL, "movie_url": TEXT,
    "genre_id": HIDDEN, "tag_id": HIDDEN, "rcatalogid_type": RADIO, "rcatalog_id": TEXT,
    "catalogId_exemption_reason": SELECT, "plural_item_page": RADIO,
    "category_1": HIDDEN, "category_2": HIDDEN, "category_3": HIDDEN, "category_4": AREA,
    "category_5": HIDDEN, "item_weight": TEXT, "limited_flag": CHECK,
    "limited_passwd": PASSWORD, "depot_flag": RADIO, "ha_name": TEXT, "va_name": TEXT,
    "inventory_disp_type": SELECT, "inventory_disp": HIDDEN,
}
assert set(CONTROL) == set(FIELDS)


# Value templates; {n} is the item id, so that values differ between items.
# Text inputs keep these unchanged.
ONE_LINE = (
    "{n:05d}",
    "商品{n}",
    "a,b,{n}",
    'say "hi" {n}',
    '"',
    "",
    "  lead{n}",
    "trail{n}  ",
    "tab\there{n}",
    "東京都\u3000渋谷区{n}",
    "\u3000",
    "🍣寿司🎉{n}",
    "\u00a0nbsp{n}\u00a0",
    "A&B <b>{n}</b>",
    "&amp;",
    "50%オフ!{n}",
    "変更",
    "'single' {n}",
    " ",
    '1,980円,税込"{n}"',
    "ｶﾀｶﾅ・全角ＡＢＣ{n}",
)

# Text areas also take line breaks anywhere, the first and last place too.
MULTI_LINE = ONE_LINE + (
    "一行目\n二行目{n}",
    "\nleading newline {n}",
    "trailing newline {n}\n",
    "\n",
    "<p>説明 &amp; caption</p>\n<b>{n}</b>",
    'line1\n\n\nline4, "q" {n}',
    "\tindented\n  spaced {n}  ",
)

# Hidden inputs keep any character given to them.
ANY_TEXT = MULTI_LINE + (
    "a\r\nb{n}",
    "cr\ronly{n}",
    "lf\nonly{n}",
    "unit\x1fsep{n}",
    "del\x7f{n}",
    "bell\x07,{n}",
)

NUMBERS = ("{n}", "0", "{n}00", "")

URLS = (
    "https://image.example.jp/shop/{n}.jpg",
    "https://image.example.jp/shop/img?id={n}&size=l",
    "",
)


class Catalogue:
    """The shop's items and how they are spread over the list pages.

    Item ids are 1..items, shuffled by the seed and cut into pages of
    per_page; every page after the first also shows the last item of the page
    before it. Item records are derived from (seed, id) on each call.
    """

    def __init__(self, items, per_page, seed):
        self.items = items
        self.per_page = per_page
        self.seed = seed
        self.pages = max(1, math.ceil(items / per_page))
        ids = list(range(1, items + 1))
        random.Random(seed).shuffle(ids)
        self._ids = ids
        # Edits made through /__control (the shop at work between two walks):
        # items left off the list pages, and field values set by id.
        self.hidden = set()
        self.changed = {}

    # What the list pages show of an item, and whether they carry the links
    # the walk must not follow; the demo shop (demo_catalogue.py) sets both.
    near_misses = True

    def name(self, item_id):
        return f"商品 {item_id}"

    def has_page(self, page):
        return 1 <= page <= self.pages

    def has_item(self, item_id):
        return 1 <= item_id <= self.items

    def page_items(self, page):
        """Item ids in the order the page shows them, the carried-over one first."""
        start = (page - 1) * self.per_page
        shown = self._ids[start:start + self.per_page]
        if page > 1:
            shown.insert(0, self._ids[start - 1])
        return [i for i in shown if i not in self.hidden]

    def linked_pages(self, page):
        return range(1, self.pages + 1)

    def controls(self, item_id):
        """(field, control) pairs of one item, control as a tuple (kind, ...)."""
        rng = random.Random(self.seed * 1_000_003 + item_id)
        controls = [(name, _make_control(name, CONTROL[name], item_id, rng)) for name in FIELDS]
        # A value set by hand goes into a hidden input, which keeps any character.
        changed = self.changed.get(item_id, {})
        return [(name, (HIDDEN, changed[name]) if name in changed else c) for name, c in controls]

    def record(self, item_id):
        return [control_value(c) for _, c in self.controls(item_id)]


def _pick(rng, n, pool=ONE_LINE):
    return rng.choice(pool).format(n=n)


def _make_control(name, kind, n, rng):
    # A few columns stay recognisable, which makes a failing comparison readable.
    if name == "mng_number":
        return (TEXT, f"shop-{n:05d}")
    if kind in (TEXT, PASSWORD):
        return (kind, _pick(rng, n))
    if kind == NUMBER:
        return (kind, _pick(rng, n, NUMBERS))
    if kind == URL:
        return (kind, _pick(rng, n, URLS))
    if kind == HIDDEN:
        return (kind, _pick(rng, n, ANY_TEXT))
    if kind == AREA:
        # The source writes CR LF between lines for some items; the parser keeps LF only.
        return (kind, _pick(rng, n, MULTI_LINE), rng.random() < 0.3)
    if kind == CHECK:
        checked = rng.random() < 0.6
        value = rng.choice(("1", None, "on", f"flag,{n}", " 1 "))
        return (kind, checked, value)
    if kind == RADIO:
        count = rng.randint(2, 4)
        values = []
        for i in range(count):
            r = rng.random()
            values.append(None if r < 0.1 else (_pick(rng, n) if r < 0.35 else str(i)))
        checked = rng.randrange(count + 1)  # == count: none checked
        return (kind, [(v, i == checked) for i, v in enumerate(values)])
    if kind == SELECT:
        count = rng.randint(1, 6)
        options = []
        for i in range(count):
            r = rng.random()
            if r < 0.15:
                # No value attribute: the value is the label, which has no blanks to strip.
                label = rng.choice(("通常配送", f"opt{i}", "🚚"))
                options.append((None, label))
            else:
                value = _pick(rng, n) if r < 0.5 else f"{i:02d}"
                options.append((value, f"選択肢 {i}"))
        selected = rng.randrange(count + 1)  # == count: none selected
        return (kind, [(v, label, i == selected) for i, (v, label) in enumerate(options)])
    raise ValueError(kind)


def control_value(control):
    """The value the program writes for a control as it is filled in: the
    browser's value, a text area's with its line breaks as the form sends them."""
    kind = control[0]
    if kind == AREA:
        return re.sub(r"\r\n|\r|\n", "\r\n", control[1])
    if kind in (TEXT, PASSWORD, NUMBER, URL, HIDDEN):
        return control[1]
    if kind == CHECK:
        _, checked, value = control
        return ("on" if value is None else value) if checked else ""
    if kind == RADIO:
        for value, checked in control[1]:
            if checked:
                return "on" if value is None else value
        return ""
    if kind == SELECT:
        options = control[1]
        chosen = next((o for o in options if o[2]), options[0])
        return chosen[1] if chosen[0] is None else chosen[0]
    raise ValueError(kind)


def expected_order(catalogue):
    """Item ids in the order a walk started on page 1 reads them.

    Every waiting item page comes before the next list page; within each kind
    the smallest address first, which for these equally shaped addresses is
    the smallest number. Pages and items already seen are not entered again.
    """
    waiting_pages, finished_pages = {1}, set()
    waiting_items, finished_items = set(), set()
    order = []
    while waiting_pages:
        page = min(waiting_pages)
        waiting_pages.remove(page)
        finished_pages.add(page)
        waiting_pages.update(p for p in catalogue.linked_pages(page) if p not in finished_pages)
        waiting_items.update(i for i in catalogue.page_items(page) if i not in finished_items)
        while waiting_items:
            item = min(waiting_items)
            waiting_items.remove(item)
            finished_items.add(item)
            order.append(item)
    return order


# Python holds a non-BMP character as one code point, but its UTF-16 surrogates
# lie above U+0020 anyway, so testing code points gives the same answer.
_NEEDS_QUOTES = re.compile(r'[\x01-\x20",]')


def csv_field(text):
    if _NEEDS_QUOTES.search(text):
        return '"' + text.replace('"', '""') + '"'
    return text


def csv_line(values):
    return ",".join(csv_field(v) for v in values) + "\r\n"


def write_expected(catalogue, directory):
    records = [catalogue.record(i) for i in expected_order(catalogue)]
    os.makedirs(directory, exist_ok=True)
    data = b"\xef\xbb\xbf" + "".join(map(csv_line, [FIELDS] + records)).encode("utf-8")
    with open(os.path.join(directory, "expected.csv"), "wb") as f:
        f.write(data)
    with open(os.path.join(directory, "expected.json"), "w", encoding="utf-8", newline="\n") as f:
        # One record a line keeps the file readable and diffable.
        f.write("[\n" + ",\n".join(json.dumps(r, ensure_ascii=False) for r in records) + "\n]\n")


# --- markup -----------------------------------------------------------------

_ATTR_ESCAPES = {'&': "&amp;", '"': "&quot;", '<': "&lt;", '>': "&gt;"}


def attr(text):
    """An attribute value for double quotes; controls go as character references."""
    out = []
    for c in text:
        if c in _ATTR_ESCAPES:
            out.append(_ATTR_ESCAPES[c])
        elif c < " " or c == "\x7f":
            out.append(f"&#{ord(c)};")
        else:
            out.append(c)
    return "".join(out)


def text(value):
    return html.escape(value, quote=False)


def _value_attr(value):
    return "" if value is None else f' value="{attr(value)}"'


def render_control(name, control):
    kind = control[0]
    if kind in (TEXT, PASSWORD, NUMBER, URL, HIDDEN):
        return f'<input type="{kind}" name="{name}" value="{attr(control[1])}">'
    if kind == AREA:
        _, value, crlf = control
        body = text(value)
        if crlf:
            body = body.replace("\n", "\r\n")
        # The parser drops one line break right after the start tag, so a value
        # that begins with one survives.
        return f'<textarea name="{name}" rows="4" cols="60">\n{body}</textarea>'
    if kind == CHECK:
        _, checked, value = control
        return (f'<label><input type="checkbox" name="{name}"{_value_attr(value)}'
                f'{" checked" if checked else ""}> {name}</label>')
    if kind == RADIO:
        return " ".join(
            f'<label><input type="radio" name="{name}"{_value_attr(value)}'
            f'{" checked" if checked else ""}>{i}</label>'
            for i, (value, checked) in enumerate(control[1]))
    if kind == SELECT:
        options = "".join(
            f'<option{_value_attr(value)}{" selected" if selected else ""}>{text(label)}</option>'
            for value, label, selected in control[1])
        return f'<select name="{name}">{options}</select>'
    raise ValueError(kind)


_HEAD = ('<!DOCTYPE html>\n<html lang="ja"><head><meta charset="utf-8">'
         '<title>{title}</title></head>\n<body>\n')

# Another form first, with names the item form also uses: only "regist_newitem" counts.
_SEARCH_FORM = (
    '<form name="search" method="get" action="/rms/item/list">\n'
    '<input type="text" name="item_name" value="検索, &quot;語&quot;">\n'
    '<input type="hidden" name="mng_number" value="SEARCH-FORM">\n'
    '<select name="genre_id"><option value="SEARCH-FORM" selected>全て</option></select>\n'
    '<label><input type="radio" name="tax_flag" value="SEARCH-FORM" checked>税</label>\n'
    '<textarea name="catalog_caption">SEARCH-FORM</textarea>\n'
    '<input type="submit" name="submit" value="検索">\n'
    '</form>\n')


def item_page(item_id, controls):
    rows = "".join(f"<tr><th>{name}</th><td>{render_control(name, c)}</td></tr>\n"
                   for name, c in controls)
    return (_HEAD.format(title=f"商品登録・変更 {item_id:05d}") + _SEARCH_FORM +
            f'<form name="regist_newitem" method="post" '
            f'action="{EDIT_PATH}?id={item_id:05d}&amp;mode=edit">\n'
            f'<table>\n{rows}</table>\n'
            '<button type="submit" name="submit_edit">変更する</button>\n'
            '</form>\n</body></html>\n')


def trap_item_page(item_id):
    controls = [(name, (TEXT, f"TRAP {item_id:05d} {name}")) for name in FIELDS]
    return item_page(item_id, controls)


def _page_link(host, target, current, last):
    """One pager link in the back-office's style, its form varied by page."""
    q = f"page={target:03d}&amp;sort=asc"
    if target == current:
        # The page itself in another letter case: already visited, never loaded again.
        return f'<span class="select"><a href="/RMS/Item/List?Page={target:03d}&amp;Sort=asc">{target}</a></span>'
    if target == last:
        return f'<span class="select"><a href="/RMS/ITEM/LIST?PAGE={target:03d}&amp;SORT=ASC">{target}</a></span>'
    form = (target + current) % 6
    if form == 0:
        return f'<span class="select"><a href="{LIST_PATH}?{q}">{target}</a></span>'
    if form == 1:
        return f'<span class=select><a href="list?{q}">{target}</a></span>'
    if form == 2:
        return f"<span class='select'><a href='http://{host}{LIST_PATH}?{q}'>{target}</a></span>"
    if form == 3:
        return f'<SPAN CLASS="select"><A HREF="?page={target:03d}&sort=asc">{target}</A></SPAN>'
    if form == 4:
        return f'<span class="SELECT"><a href="//{host}{LIST_PATH}?{q}">{target}</a></span>'
    return f'<span class="select"><a href=" {LIST_PATH}?{q}\n">{target}</a></span>'


def _edit_link(host, item_id, carried):
    q = f"id={item_id:05d}&amp;mode=edit"
    if carried:
        return f'<a href="/RMS/Item/Edit?ID={item_id:05d}&amp;Mode=Edit">変更</a>'
    form = item_id % 4
    if form == 0:
        return f'<a href="{EDIT_PATH}?{q}">変更</a>'
    if form == 1:
        return f'<a href="edit?{q}">変更</a>'
    if form == 2:
        return f'<a href="http://{host}{EDIT_PATH}?{q}">変更</a>'
    return f"<A HREF='{EDIT_PATH}?id={item_id:05d}&mode=edit'>変更</A>"


def _near_misses():
    """Links the program must not follow, all to pages outside the data."""
    tl = f"{LIST_PATH}?page={TRAP_PAGE:03d}&amp;sort=asc"

    def te(k):
        return f"{EDIT_PATH}?id={TRAP_ITEM_BASE + k:05d}&amp;mode=edit"
    return (
        '<div class="hint">\n'
        f'<span class="select"> <a href="{tl}">blank</a></span>\n'
        f'<span class="selected"><a href="{tl}">selected</a></span>\n'
        f'<span class="select"><a class="page" href="{tl}">class</a></span>\n'
        f'<span class="select"><a href="{tl}" title="p">title</a></span>\n'
        f'<span class="select" id="s"><a href="{tl}">id</a></span>\n'
        f'<a href="{te(1)}" target="_blank">変更</a>\n'
        f'<a target="_blank" href="{te(2)}">変更</a>\n'
        f'<a href="{te(3)}">変更する</a>\n'
        f'<a href="{te(4)}"> 変更</a>\n'
        f'<a href="{te(5)}"><span>変更</span></a>\n'
        f'<a href="{te(6)}">編集</a>\n'
        '</div>\n')


def _off_site_links(host):
    """Links in the back-office's own markup that lead off it, as a caption or a
    message that others wrote could carry them: the same server under another
    host name (its trap page, with no session there), a local file and a script
    that would send the session cookie to the control page."""
    port = host.rsplit(":", 1)[-1]
    return (
        '<div class="message">\n'
        f'<span class="select"><a href="http://localhost:{port}{LIST_PATH}?page={TRAP_PAGE:03d}&amp;sort=asc">'
        'more</a></span>\n'
        '<a href="file:///etc/hostname">変更</a>\n'
        f'<a href="javascript:location=\'http://{host}/__control/stats?\'+document.cookie">変更</a>\n'
        '</div>\n')


OFF_SITE = {"on": False}


def list_page(catalogue, page, host):
    last = catalogue.pages
    pager = "\n".join(_page_link(host, p, page, last) for p in catalogue.linked_pages(page))
    rows = []
    for n, item_id in enumerate(catalogue.page_items(page)):
        carried = page > 1 and n == 0
        rows.append(
            f"<tr><td>{item_id:05d}</td><td>{text(catalogue.name(item_id))}</td>"
            f"<td>{_edit_link(host, item_id, carried)}</td>"
            f'<td><a href="{EDIT_PATH}?id={item_id:05d}&amp;mode=preview" target="_blank">'
            "プレビュー</a></td></tr>\n")
    # A template's leftover: the first item's row commented out, its edit link
    # relative, which the browser never resolves.
    first = catalogue.page_items(page)[:1]
    old_row = "".join(f'<!-- <tr><td><a href="edit?id={i:05d}&amp;mode=edit">変更</a></td></tr> -->\n'
                      for i in first)
    return (_HEAD.format(title=f"商品一覧 {page}/{last}") +
            f"<h1>商品一覧</h1>\n<div class=\"pager\">\n{pager}\n</div>\n" +
            (_near_misses() if catalogue.near_misses else "") +
            (_off_site_links(host) if OFF_SITE["on"] and page == 1 else "") +
            "<table class=\"items\">\n<tr><th>番号</th><th>商品名</th><th></th><th></th></tr>\n" +
            old_row + "".join(rows) + "</table>\n</body></html>\n")


def trap_list_page(page):
    rows = "".join(
        f'<tr><td><a href="{EDIT_PATH}?id={TRAP_ITEM_BASE + 900 + k:05d}&amp;mode=edit">変更</a></td></tr>\n'
        for k in range(3))
    return (_HEAD.format(title=f"商品一覧 {page}") +
            f'<span class="select"><a href="{LIST_PATH}?page={page:03d}&amp;sort=asc">{page}</a></span>\n'
            f"<table>\n{rows}</table>\n</body></html>\n")


def login_page(error):
    message = '<p class="error">ログインIDまたはパスワードが違います。</p>\n' if error else ""
    return (_HEAD.format(title="ログイン") + "<h1>ログイン</h1>\n" + message +
            '<form name="login" method="post" action="/login">\n'
            '<label>ログインID <input type="text" name="login_id"></label>\n'
            '<label>パスワード <input type="password" name="passwd"></label>\n'
            '<label><input type="checkbox" name="remember" value="1"> ログインしたままにする</label>\n'
            '<input type="submit" name="submit" value="ログイン">\n'
            "</form>\n</body></html>\n")


# --- faults on request (for the tests of a long walk) --------------------------
#
# POST /__control/fault?page=item|list&id=N&kind=K&count=C makes the next C
# requests of that page (item N or list page N) go wrong in the way K says:
#   status500  an error page with HTTP status 500
#   hang       no answer until POST /__control/release (or the server stops)
#   dialogs    the page as usual, but its script calls alert() and confirm() on
#              load and leaves for a trap page if confirm() is answered yes
#   xml503     an XML error document (application/xml) with HTTP status 503, as
#              some servers answer during maintenance
#   replace    the page as usual, but once loaded it replaces itself with the
#              first list page (location.replace) while the program reads it
#   signin     the sign-in form with status 200 under the page's own address,
#              as a back-office that answers so once the sign-in has lapsed
#   signin401, signin403  the same with status 401 (no WWW-Authenticate
#              challenge) or 403, as other back-offices answer it
#   basicauth  status 401 asking for an HTTP Basic log-in, which nothing passes
#   gone       HTTP 404, as for an item deleted from the shop (it stays on its
#              list page)
#   busy503    HTTP 503 with Retry-After: 86400, a page that refreshes itself
#              every second (meta refresh) and asks /rms/poll every 500 ms
#   expire     every session ends as the page is asked for, and the page is
#              answered as for a request without one (a redirect to sign-in)
#   down       no answer at all (the connection is closed), and the back-office
#              shuts down: as one that goes away as the page is asked for
# A page whose count is spent is served as usual again. Faults served are
# counted under "fault" in the stats.

FAULT_KINDS = ("status500", "hang", "dialogs", "gone", "xml503", "replace", "signin", "basicauth",
               "signin401", "signin403", "busy503", "expire", "down")

BUSY_PAGE = ('<!DOCTYPE html><html><head><meta http-equiv="refresh" content="1">'
             "<title>503</title></head><body><p>Service Unavailable</p>\n"
             '<script>setInterval(function () { fetch("/rms/poll"); }, 500);</script>\n'
             "</body></html>\n")

XML_ERROR = ('<?xml version="1.0" encoding="UTF-8"?>\n'
             "<error><code>503</code><message>Service Unavailable</message></error>\n")


class Faults:
    def __init__(self):
        self.lock = threading.Lock()
        self.pending = {}  # (page kind, number) -> [fault kind, ...]
        self.released = threading.Event()

    def add(self, page, number, kind, count):
        with self.lock:
            self.pending.setdefault((page, number), []).extend([kind] * count)
            self.released.clear()

    def take(self, page, number):
        with self.lock:
            kinds = self.pending.get((page, number))
            if not kinds:
                return None
            kind = kinds.pop(0)
            if not kinds:
                del self.pending[(page, number)]
            return kind

    def release(self):
        self.released.set()


def dialog_page(body):
    trap = f"{EDIT_PATH}?id={TRAP_ITEM_BASE + 7:05d}&mode=edit"
    script = ("<script>\n"
              'alert("お知らせ: この商品は在庫が少なくなっています。");\n'
              f'if (confirm("この商品を削除しますか？")) location.href = "{trap}";\n'
              "</script>\n")
    return body.replace("</body>", script + "</body>", 1)


def replace_page(body):
    script = ("<script>\n"
              f'addEventListener("load", function () {{ location.replace("{FIRST_LIST}"); }});\n'
              "</script>\n")
    return body.replace("</body>", script + "</body>", 1)


def serve_fault(handler, page, number, body):
    """Answers in place of the page when a fault waits for it; True when it did."""
    faults = handler.faults
    kind = faults.take(page, number)
    if kind is None:
        return False
    handler.office.count("fault")
    if kind == "status500":
        handler._send(500, "<!DOCTYPE html><title>500</title><p>Internal Server Error</p>\n")
    elif kind == "gone":
        handler._not_found()
    elif kind == "hang":
        faults.released.wait(600)
        handler.close_connection = True
    elif kind == "xml503":
        handler._send(503, XML_ERROR, "application/xml; charset=utf-8")
    elif kind == "busy503":
        handler._send(503, BUSY_PAGE, headers=(("Retry-After", "86400"),))
    elif kind == "replace":
        handler._send(200, replace_page(body()))
    elif kind == "signin":
        handler._send(200, login_page(error=False))
    elif kind in ("signin401", "signin403"):
        handler._send(int(kind[-3:]), login_page(error=False))
    elif kind == "expire":
        handler.office.expire()
        handler.office.count("redirected")
        handler._redirect(302, "/login")
    elif kind == "down":
        _document_answered(handler)
        handler.close_connection = True
        handler.office.stop.set()
    elif kind == "basicauth":
        handler._send(401, "<!DOCTYPE html><title>401</title><p>Unauthorized</p>\n",
                      headers=(("WWW-Authenticate", 'Basic realm="back-office"'),))
    else:
        handler._send(200, dialog_page(body()))
    return True


def control_fault(handler, query):
    page = (query.get("page") or [""])[0]
    kind = (query.get("kind") or [""])[0]
    number = _number(query, "id")
    count = _number(query, "count")
    if page not in ("item", "list") or kind not in FAULT_KINDS or number is None:
        handler._send(400, b"page=item|list, id=N and kind=" + "|".join(FAULT_KINDS).encode() +
                      b" are needed\n", "text/plain; charset=utf-8")
        return
    handler.faults.add(page, number, kind, 1 if count is None else count)
    handler._send(200, b"fault set\n", "text/plain; charset=utf-8")

# --- end of faults on request ---------------------------------------------------


def control_catalogue(handler, path, query, body):
    """POST /__control/change?id=N&field=F (form body value=V): item N's field F
    reads V from now on. POST /__control/hide?id=N&hidden=1|0: item N leaves the
    list pages, or comes back. POST /__control/reset: every edit undone."""
    office = handler.office
    catalogue = office.catalogue
    item_id = _number(query, "id")
    with office.lock:
        if path == "/__control/reset":
            catalogue.hidden.clear()
            catalogue.changed.clear()
        elif item_id is None or not catalogue.has_item(item_id):
            handler._send(400, b"no such item\n", "text/plain; charset=utf-8")
            return
        elif path == "/__control/hide":
            (catalogue.hidden.add if query.get("hidden", ["1"])[0] == "1"
             else catalogue.hidden.discard)(item_id)
        else:
            field = query.get("field", [""])[0]
            if field not in CONTROL:
                handler._send(400, b"no such field\n", "text/plain; charset=utf-8")
                return
            form = urllib.parse.parse_qs(body.decode("utf-8"), keep_blank_values=True)
            catalogue.changed.setdefault(item_id, {})[field] = form.get("value", [""])[0]
    handler._send(200, b"done\n", "text/plain; charset=utf-8")


# --- server -----------------------------------------------------------------

class Office:
    """State shared by the request threads: sessions and request counts."""

    def __init__(self, catalogue, user, password, stop):
        self.catalogue = catalogue
        self.user = user
        self.password = password
        self.stop = stop
        self.lock = threading.Lock()
        self.sessions = set()
        self.stats = {"login": 0, "list": 0, "item": 0, "first": 0, "control": 0,
                      "other": 0, "redirected": 0, "trap": 0, "fault": 0, "refused": 0}
        # Item requests answered one at a time: one that comes while another is
        # answered is refused with 429.
        self.one_item_at_a_time = False
        # Each item request waits item_delay x load_factor^(n-1), n the item
        # requests in progress when it arrives, itself included.
        self.load_factor = 1.0
        # Requests of each item page by id, signed in or not.
        self.item_requests = {}

    def count(self, kind):
        with self.lock:
            self.stats[kind] += 1

    def count_item(self, item_id):
        with self.lock:
            key = str(item_id)
            self.item_requests[key] = self.item_requests.get(key, 0) + 1

    def check_login(self, user, password):
        # Both compared in full so that the time taken says nothing about either.
        ok_user = hmac.compare_digest(user.encode(), self.user.encode())
        ok_password = hmac.compare_digest(password.encode(), self.password.encode())
        return ok_user and ok_password

    def new_session(self):
        token = secrets.token_urlsafe(24)
        with self.lock:
            self.sessions.add(token)
        return token

    def valid_session(self, token):
        with self.lock:
            return token is not None and token in self.sessions

    def expire(self):
        with self.lock:
            self.sessions.clear()


def _number(query, key):
    values = query.get(key)
    if not values or not values[0].isdigit():
        return None
    return int(values[0])


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out in two writes; with Nagle's algorithm the second
    # waits for the client's delayed ACK, some 40 ms on every page.
    disable_nagle_algorithm = True
    server_version = "FakeOffice/1"
    office = None  # set on the subclass made by serve()
    faults = None  # likewise
    verbose = False

    def log_message(self, format, *args):
        if self.verbose:
            sys.stderr.write("fakeoffice: " + (format % args) + "\n")

    # -- replies

    def _send(self, status, body=b"", content_type="text/html; charset=utf-8", headers=()):
        _document_answered(self)
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for key, value in headers:
            self.send_header(key, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _redirect(self, status, location, headers=()):
        self._send(status, headers=(("Location", location),) + tuple(headers))

    def _not_found(self):
        self._send(404, f"<!DOCTYPE html><title>404</title><p>No page at {text(self.path)}.</p>\n")

    # -- routing

    def _route(self):
        url = urllib.parse.urlsplit(self.path)
        path = url.path.lower()
        query = {k.lower(): v for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}
        return path, query

    def do_GET(self):
        path, query = self._route()
        office = self.office
        if path == "/login":
            office.count("login")
            self._send(200, login_page(error=False))
        elif path == LIST_PATH:
            office.count("list")
            if self._signed_in():
                page = _number(query, "page")
                if page is None:
                    self._not_found()
                elif serve_fault(self, "list", page,
                                 lambda: list_page(office.catalogue, page, self._host())):
                    pass
                elif office.catalogue.has_page(page):
                    self._send(200, list_page(office.catalogue, page, self._host()))
                else:
                    office.count("trap")
                    self._send(200, trap_list_page(page))
        elif path == EDIT_PATH:
            office.count("item")
            if _number(query, "id") is not None:
                office.count_item(_number(query, "id"))
            if getattr(self, "refused", False):
                # A back-office that guards against bulk access.
                office.count("refused")
                self._send(429, "<!DOCTYPE html><title>429</title><p>Too Many Requests</p>\n",
                           headers=(("Retry-After", "2"),))
            elif self._signed_in():
                # A slow back-office: only this request's thread waits.
                if office.item_delay:
                    wait = office.item_delay * office.load_factor ** (getattr(self, "at_once", 1) - 1)
                    with office.lock:
                        office.stats["item_wait_max"] = max(office.stats.get("item_wait_max", 0),
                                                            round(wait * 1000))
                    time.sleep(wait)
                item_id = _number(query, "id")
                if item_id is None:
                    self._not_found()
                elif serve_fault(self, "item", item_id,
                                 lambda: item_page(item_id, office.catalogue.controls(item_id))):
                    pass
                elif office.catalogue.has_item(item_id):
                    self._send(200, item_page(item_id, office.catalogue.controls(item_id)))
                else:
                    office.count("trap")
                    self._send(200, trap_item_page(item_id))
        elif path == "/rms/item/first":
            office.count("first")
            self._redirect(302, FIRST_LIST)
        elif path == "/__control/records":
            office.count("control")
            with office.lock:
                catalogue = office.catalogue
                body = json.dumps([catalogue.record(i) for i in expected_order(catalogue)],
                                  ensure_ascii=False)
            self._send(200, body, "application/json")
        elif path == "/__control/stats":
            office.count("control")
            with office.lock:
                body = json.dumps(dict(office.stats, items=office.item_requests))
            self._send(200, body, "application/json")
        else:
            office.count("other")
            self._not_found()

    do_HEAD = do_GET

    def do_POST(self):
        path, query = self._route()
        office = self.office
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        if path == "/login":
            office.count("login")
            form = urllib.parse.parse_qs(body.decode("utf-8", "replace"), keep_blank_values=True)
            user = form.get("login_id", [""])[0]
            password = form.get("passwd", [""])[0]
            if office.check_login(user, password):
                token = office.new_session()
                # "Stay signed in": a cookie that outlives the browser.
                lasting = "; Max-Age=2592000" if form.get("remember", [""])[0] else ""
                self._redirect(303, FIRST_LIST,
                               (("Set-Cookie", f"session={token}; Path=/; HttpOnly{lasting}"),))
            else:
                self._send(200, login_page(error=True))
        elif path == "/__control/expire":
            office.count("control")
            office.expire()
            self._send(200, b"expired\n", "text/plain; charset=utf-8")
        elif path == "/__control/fault":
            office.count("control")
            control_fault(self, query)
        elif path in ("/__control/change", "/__control/hide", "/__control/reset"):
            office.count("control")
            control_catalogue(self, path, query, body)
        elif path == "/__control/release":
            office.count("control")
            self.faults.release()
            self._send(200, b"released\n", "text/plain; charset=utf-8")
        elif path == "/__control/shutdown":
            office.count("control")
            self._send(200, b"stopping\n", "text/plain; charset=utf-8")
            office.stop.set()
        else:
            office.count("other")
            self._send(405, "<!DOCTYPE html><title>405</title><p>This page takes no POST.</p>\n",
                       headers=(("Allow", "GET"),))

    # -- helpers

    def _host(self):
        return self.headers.get("Host") or "%s:%d" % self.server.server_address[:2]

    def _signed_in(self):
        """True with a valid session; otherwise answers with the redirect to sign-in."""
        cookie = http.cookies.SimpleCookie()
        try:
            cookie.load(self.headers.get("Cookie") or "")
        except http.cookies.CookieError:
            pass
        morsel = cookie.get("session")
        if self.office.valid_session(morsel.value if morsel else None):
            return True
        self.office.count("redirected")
        self._redirect(302, "/login")
        return False


# --- item requests in flight (for the tests of pages loaded ahead) ------------
#
# The stats count the item requests being answered now under "item_in_flight"
# and the most answered at once under "item_in_flight_max". Requests for
# documents (item and list pages) count under "document_in_flight" and
# "document_in_flight_max" from their arrival until their answer begins, the
# first moment a browser can know of it. With
# --one-item-at-a-time an item request that comes while another is answered is
# refused (HTTP 429, Retry-After: 2), counted under "refused"; it does not count
# as in flight.

def _document_answered(handler):
    # An item request counts as answered here too: a browser may send the next
    # one as soon as it sees the answer begin. Only this request's thread sets
    # the flags; other answers may be sent with the lock held.
    document = getattr(handler, "document_counted", False)
    item = getattr(handler, "item_counted", False)
    if not (document or item):
        return
    handler.document_counted = handler.item_counted = False
    with handler.office.lock:
        if document:
            handler.office.stats["document_in_flight"] -= 1
        if item:
            handler.office.stats["item_in_flight"] -= 1


def _count_items_in_flight(do_get):
    def counted(self):
        path = self._route()[0]
        if path not in (EDIT_PATH, LIST_PATH):
            return do_get(self)
        office = self.office
        with office.lock:
            now = office.stats.get("document_in_flight", 0) + 1
            office.stats["document_in_flight"] = now
            office.stats["document_in_flight_max"] = max(now, office.stats.get("document_in_flight_max", 0))
        self.document_counted = True
        try:
            return counted_item(self) if path == EDIT_PATH else do_get(self)
        finally:
            _document_answered(self)

    def counted_item(self):
        office = self.office
        with office.lock:
            busy = office.stats.get("item_in_flight", 0)
            self.refused = office.one_item_at_a_time and busy > 0
            if not self.refused:
                now = busy + 1
                office.stats["item_in_flight"] = now
                self.at_once = now
                office.stats["item_in_flight_max"] = max(now, office.stats.get("item_in_flight_max", 0))
                self.item_counted = True
        return do_get(self)
    return counted


Handler.do_GET = _count_items_in_flight(Handler.do_GET)
Handler.do_HEAD = Handler.do_GET

# --- end of item requests in flight -------------------------------------------


# --- seeded fault schedule (for the export soak) -------------------------------
#
# POST /__control/schedule?seed=S&run=R clears every fault waiting and sets the
# faults of run R of seed S, drawn from random.Random(f"{S}/{R}") alone, so that
# a seed replays the same runs; it answers the faults set as JSON:
#   {"faults": [{"page": "list"|"item", "id": N, "kind": K, "count": C,
#                "lasting": true|false}, ...]}
# "lasting" faults answer every request of their page until the next schedule
# (count 1000): they are the cause a run must end with. Others answer once or
# twice, which one retry and a short patience mend. POST /__control/schedule
# without seed only clears the faults (a healthy back-office); &edges=1 also
# draws the sign-in form with status 401 or 403.
#
# Besides the kinds of POST /__control/fault, a schedule uses:
#   status429   HTTP 429 with Retry-After: 1
#   gone410     HTTP 410, as for an item deleted from the shop
#   signinpage  a redirect to the sign-in page, the session still valid
#   moveon:MS   the page as usual, but MS milliseconds after it has loaded its
#               script goes to the sign-in page, as a page that finds its
#               session expired does
#
# POST /__control/gate?after=N holds every page request (any GET but the
# control addresses and /favicon.ico) after the next N, unanswered, until
# POST /__control/gate?open=1; so a driver can kill a client at a number of
# requests served rather than at a moment. The stats count page requests under
# "pages_served" and the ones held under "pages_held", and list the faults
# served since the last schedule under "faults_served" ("item/7/status500"),
# and when every fault so far began to be served under "fault_times"
# (time.monotonic(), in seconds).

SOAK_KINDS = ("status429", "gone410", "signinpage", "moveon")
LASTING_COUNT = 1000


class SoakGate:
    def __init__(self):
        self.after = None  # page requests served when held ones begin; None: open
        self.opened = threading.Event()
        self.opened.set()


def _soak_gate(office):
    with office.lock:
        if not hasattr(office, "soak_gate"):
            office.soak_gate = SoakGate()
            office.stats.setdefault("pages_served", 0)
            office.stats.setdefault("pages_held", 0)
        return office.soak_gate


def soak_schedule(catalogue, seed, run, edges=False):
    """The faults of one run: a list of dicts as /__control/schedule answers.
    With edges the sign-in form also comes with status 401 or 403, drawn apart
    so that the other faults of a seed stay the same."""
    rng = random.Random(f"{seed}/{run}")
    items = list(range(1, catalogue.items + 1))
    pages = list(range(1, catalogue.pages + 1))
    faults = []

    def target(start_too=True):
        where = rng.choice(("start", "list", "item", "item", "item") if start_too
                           else ("list", "item", "item"))
        if where == "start" or (where == "list" and len(pages) < 2):
            return "list", 1
        if where == "list":
            return "list", rng.choice(pages[1:])
        return "item", rng.choice(items)

    # Mended by one retry, a pause or the patience of a few seconds: one such
    # fault a page, since two in a row may outlast them.
    used = set()
    for _ in range(rng.randint(0, 3)):
        page, number = target()
        if (page, number) in used:
            continue
        used.add((page, number))
        kind = rng.choice(("status500", "status500", "hang", "status429", "xml503", "gone",
                           "gone410", "dialogs", "replace"))
        # A list page answering 404 twice is no outage to wait out: once only.
        once = kind in ("xml503", "replace", "dialogs") or (page == "list" and kind.startswith("gone"))
        count = 1 if once else rng.randint(1, 2)
        if kind == "replace" and page == "list":
            kind = "status500"
        faults.append({"page": page, "id": number, "kind": kind, "count": count,
                       "lasting": False})
    if rng.random() < 0.25 and ("list", 1) not in used:
        delay = rng.choice((0, 50, 200, 600))
        faults.append({"page": "list", "id": 1, "kind": f"moveon:{delay}", "count": 1,
                       "lasting": False})
    # The cause the run must end with, when there is one.
    if rng.random() < 0.45:
        page, number = target()
        kind = rng.choice(("status500", "hang", "status429", "xml503", "gone", "gone410",
                           "signin", "signinpage", "basicauth"))
        if edges and kind == "signin":
            kind = random.Random(f"{seed}/{run}/signin").choice(("signin", "signin401", "signin403"))
        faults.append({"page": page, "id": number, "kind": kind, "count": LASTING_COUNT,
                       "lasting": True})
        # A start page that moves on is served whole first: the export reads
        # it, and only the page's own move meets the lasting fault, which then
        # ends nothing. The start page's lasting fault comes alone.
        if (page, number) == ("list", 1):
            faults = [f for f in faults if not (f["page"] == "list" and f["id"] == 1
                                                and f["kind"].startswith("moveon:"))]
    return faults


def control_schedule(handler, query):
    faults = handler.faults
    with faults.lock:
        faults.pending.clear()
    seed = _number(query, "seed")
    run = _number(query, "run")
    edges = (query.get("edges") or ["0"])[0] == "1"
    schedule = [] if seed is None else soak_schedule(handler.office.catalogue, seed, run or 0, edges)
    for fault in schedule:
        faults.add(fault["page"], fault["id"], fault["kind"], fault["count"])
    with handler.office.lock:
        handler.office.stats["faults_served"] = []
    # Hung requests of a run before end now.
    faults.release()
    if schedule:
        with faults.lock:
            faults.released.clear()
    handler._send(200, json.dumps({"faults": schedule}), "application/json")


def control_gate(handler, query):
    office = handler.office
    gate = _soak_gate(office)
    after = _number(query, "after")
    with office.lock:
        if after is None:
            gate.after = None
            gate.opened.set()
        else:
            gate.after = office.stats["pages_served"] + after
            gate.opened.clear()
        body = json.dumps({"pages_served": office.stats["pages_served"], "after": gate.after})
    handler._send(200, body, "application/json")


def _serve_soak_fault(handler, page, number, body):
    faults = handler.faults
    with faults.lock:
        kinds = faults.pending.get((page, number))
        head = kinds[0] if kinds else ""
    if head:
        # What a run met, in order, for the driver to tell the run's cause, and
        # when, for a client's pauses between its requests.
        with handler.office.lock:
            handler.office.stats.setdefault("faults_served", []).append(f"{page}/{number}/{head}")
            handler.office.stats.setdefault("fault_times", []).append(time.monotonic())
    if head.split(":")[0] not in SOAK_KINDS:
        return _serve_plain_fault(handler, page, number, body)
    kind = faults.take(page, number)
    handler.office.count("fault")
    if kind == "status429":
        handler._send(429, "<!DOCTYPE html><title>429</title><p>Too Many Requests</p>\n",
                      headers=(("Retry-After", "1"),))
    elif kind == "gone410":
        handler._send(410, "<!DOCTYPE html><title>410</title><p>Gone</p>\n")
    elif kind == "signinpage":
        handler._redirect(302, "/login")
    else:
        delay = int(kind.split(":")[1]) if ":" in kind else 0
        script = ("<script>\n"
                  'addEventListener("load", function () {\n'
                  f'  setTimeout(function () {{ location.href = "/login"; }}, {delay});\n'
                  "});\n</script>\n")
        handler._send(200, body().replace("</body>", script + "</body>", 1))
    return True


_serve_plain_fault = serve_fault
serve_fault = _serve_soak_fault


def _soak_gated(do_get):
    def gated(self):
        path = self._route()[0]
        office = self.office
        if path == "/__control/gate" or path == "/__control/schedule":
            # Also answered to GET, so that a shell can try them.
            office.count("control")
            return (control_gate if path.endswith("gate") else control_schedule)(self, self._route()[1])
        if path.startswith("/__control/") or path == "/favicon.ico":
            return do_get(self)
        gate = _soak_gate(office)
        with office.lock:
            office.stats["pages_served"] += 1
            held = gate.after is not None and office.stats["pages_served"] > gate.after
            if held:
                office.stats["pages_served"] -= 1
                office.stats["pages_held"] += 1
        if held:
            gate.opened.wait(600)
            self.close_connection = True
            return None
        return do_get(self)
    return gated


def _soak_control(do_post):
    def control(self):
        path, query = self._route()
        kind = (query.get("kind") or [""])[0]
        if path == "/__control/fault" and kind.split(":")[0] in SOAK_KINDS:
            # The soak's own kinds, also set one at a time.
            page = (query.get("page") or [""])[0]
            number = _number(query, "id")
            count = _number(query, "count")
            if page not in ("item", "list") or number is None or not re.fullmatch(
                    r"moveon:\d+|" + "|".join(SOAK_KINDS), kind):
                return do_post(self)
            self.office.count("control")
            self.faults.add(page, number, kind, 1 if count is None else count)
            self._send(200, b"fault set\n", "text/plain; charset=utf-8")
            return None
        if path not in ("/__control/gate", "/__control/schedule"):
            return do_post(self)
        length = int(self.headers.get("Content-Length") or 0)
        if length > 0:
            self.rfile.read(length)
        self.office.count("control")
        (control_gate if path.endswith("gate") else control_schedule)(self, query)
    return control


Handler.do_GET = _soak_gated(Handler.do_GET)
Handler.do_HEAD = Handler.do_GET
Handler.do_POST = _soak_control(Handler.do_POST)

# --- end of seeded fault schedule ------------------------------------------------
# --- heavy pages (for the tests and benchmarks of what a walk requests) ---------
#
# With --heavy-pages an item page carries what a real one does: a style sheet
# with a web font, two script files and twelve icons (all cacheable, from this
# host), and twelve pictures of the item from a second host name
# (http://localhost:PORT/pictures/...), answered --picture-delay ms late and
# not cached. The sign-in page shows a picture check from that host. The stats
# count the requests under "heavy_css", "heavy_font", "heavy_script",
# "heavy_icon", "heavy_picture" (the items' pictures) and "heavy_check" (the
# sign-in page's).

HEAVY = {"on": False, "picture_delay": 0.04, "picture_host": ""}
HEAVY_KINDS = ("heavy_css", "heavy_font", "heavy_script", "heavy_icon", "heavy_picture",
               "heavy_check")
HEAVY_ICONS = 12
HEAVY_PICTURES = 12
# A 1x1 GIF.
_GIF = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00"
        b"\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")
_HEAVY_CSS = ("@font-face { font-family: Shop; src: url(/static/shop.woff2) format('woff2'); }\n"
              "body { font-family: Shop, sans-serif; }\n.icon { width: 16px; height: 16px; }\n"
              ".picture { width: 120px; height: 120px; }\n")
_HEAVY_SCRIPT = "window.shopLib%d = { loaded: true };\n"
_HEAVY_ICON = ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">'
               '<rect width="16" height="16" fill="#%06x"/></svg>\n')


def _heavy_head():
    return ('<link rel="stylesheet" href="/static/shop.css">\n'
            '<script src="/static/lib1.js"></script>\n<script src="/static/lib2.js"></script>\n')


def _heavy_item_extras(item_id):
    icons = "".join(f'<img class="icon" src="/static/icon{n}.svg" alt="">'
                    for n in range(1, HEAVY_ICONS + 1))
    pictures = "".join(
        f'<img class="picture" src="{HEAVY["picture_host"]}/pictures/{item_id:05d}/{n}.gif" alt="">'
        for n in range(1, HEAVY_PICTURES + 1))
    return _heavy_head() + f"<div>{icons}</div>\n<div>{pictures}</div>\n"


def _heavy(page_function, extras):
    def heavy_page(*args, **kwargs):
        page = page_function(*args, **kwargs)
        if not HEAVY["on"]:
            return page
        return page.replace("<body>\n", "<body>\n" + extras(*args, **kwargs), 1)
    return heavy_page


item_page = _heavy(item_page, lambda item_id, controls: _heavy_item_extras(item_id))
login_page = _heavy(login_page, lambda error: (
    f'<p><img src="{HEAVY["picture_host"]}/pictures/check.gif" alt="check"></p>\n'))


def _send_static(handler, body, content_type, cacheable):
    if isinstance(body, str):
        body = body.encode("utf-8")
    handler.send_response(200)
    handler.send_header("Content-Type", content_type)
    handler.send_header("Content-Length", str(len(body)))
    handler.send_header("Cache-Control", "max-age=86400" if cacheable else "no-store")
    # Pictures come from another host name, as a picture host's do.
    handler.send_header("Access-Control-Allow-Origin", "*")
    handler.end_headers()
    if handler.command != "HEAD":
        handler.wfile.write(body)


def _serve_heavy(do_get):
    def served(self):
        path = self._route()[0]
        if not HEAVY["on"] or not (path.startswith("/static/") or path.startswith("/pictures/")):
            return do_get(self)
        office = self.office
        name = path.rsplit("/", 1)[-1]
        if path == "/static/shop.css":
            office.count("heavy_css")
            _send_static(self, _HEAVY_CSS, "text/css", True)
        elif path == "/static/shop.woff2":
            office.count("heavy_font")
            _send_static(self, b"wOF2" + bytes(60), "font/woff2", True)
        elif path in ("/static/lib1.js", "/static/lib2.js"):
            office.count("heavy_script")
            _send_static(self, _HEAVY_SCRIPT % int(name[3]), "text/javascript", True)
        elif path.startswith("/static/icon") and path.endswith(".svg"):
            office.count("heavy_icon")
            _send_static(self, _HEAVY_ICON % (len(name) * 0x151515 % 0xffffff), "image/svg+xml", True)
        elif path == "/pictures/check.gif":
            office.count("heavy_check")
            time.sleep(HEAVY["picture_delay"])
            _send_static(self, _GIF, "image/gif", False)
        elif path.startswith("/pictures/") and path.endswith(".gif"):
            office.count("heavy_picture")
            time.sleep(HEAVY["picture_delay"])
            _send_static(self, _GIF, "image/gif", False)
        else:
            return do_get(self)
    return served


Handler.do_GET = _serve_heavy(Handler.do_GET)
Handler.do_HEAD = Handler.do_GET

# --- end of heavy pages ---------------------------------------------------------


# --- long captions ------------------------------------------------------------
# --caption-bytes N: each item's catalogue caption is filled up to N bytes of
# UTF-8, so that a few items make a large export. The pages, the records and the
# expected files all take the caption from Catalogue.controls.

def long_captions(catalogue, caption_bytes):
    controls = catalogue.controls

    def padded(item_id):
        result = []
        for name, control in controls(item_id):
            if name == "catalog_caption" and control[0] == AREA:
                short = len(control[1].encode("utf-8"))
                fill = f"[{item_id:05d}]" * (max(0, caption_bytes - short) // 7 + 1)
                control = (AREA, control[1] + fill[:max(0, caption_bytes - short)], control[2])
            result.append((name, control))
        return result
    catalogue.controls = padded


def serve(catalogue, args):
    stop = threading.Event()
    office = Office(catalogue, args.user, args.password, stop)
    office.item_delay = args.item_delay / 1000
    office.one_item_at_a_time = args.one_item_at_a_time
    office.load_factor = args.slow_with_load
    for kind in HEAVY_KINDS:
        office.stats.setdefault(kind, 0)
    faults = Faults()
    handler = type("BoundHandler", (Handler,),
                   {"office": office, "faults": faults, "verbose": args.verbose})
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    except OSError as e:
        sys.exit(f"fakeoffice: cannot listen on 127.0.0.1:{args.port}: {e.strerror or e}.")
    server.daemon_threads = True

    def on_signal(signum, frame):
        stop.set()
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    if not args.ignore_stdin:
        def watch_stdin():
            # The starting test holds our stdin; when it dies, we go too.
            # os.read, not the buffered stdin: a daemon thread that holds the
            # buffer's lock makes the interpreter abort at exit.
            try:
                while os.read(sys.stdin.fileno(), 65536):
                    pass
            except (OSError, ValueError):
                pass
            stop.set()
        threading.Thread(target=watch_stdin, daemon=True).start()

    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
    thread.start()
    OFF_SITE["on"] = args.off_site_links
    HEAVY["on"] = args.heavy_pages
    HEAVY["picture_delay"] = args.picture_delay / 1000
    HEAVY["picture_host"] = f"http://localhost:{server.server_address[1]}"
    print(f"READY http://127.0.0.1:{server.server_address[1]}", flush=True)
    while not stop.wait(0.2):
        pass
    faults.release()
    server.shutdown()
    server.server_close()


def main(argv=None):
    parser = argparse.ArgumentParser(description="Fake back-office for the window tests.")
    parser.add_argument("--items", type=int, default=60)
    parser.add_argument("--per-page", type=int, default=20)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--expected-dir")
    parser.add_argument("--user", default="shop")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--item-delay", type=int, default=0, metavar="MS",
                        help="answer each item page this many milliseconds late")
    parser.add_argument("--one-item-at-a-time", action="store_true",
                        help="refuse an item request (HTTP 429) while another is answered")
    parser.add_argument("--slow-with-load", type=float, default=1.0, metavar="F",
                        help="each item request waits the item delay x F^(n-1), n the item "
                             "requests in progress when it comes, itself included")
    parser.add_argument("--heavy-pages", action="store_true",
                        help="item pages with style sheet, font, scripts, icons and pictures")
    parser.add_argument("--picture-delay", type=int, default=40, metavar="MS",
                        help="answer each picture this many milliseconds late (with --heavy-pages)")
    parser.add_argument("--ignore-stdin", action="store_true",
                        help="keep serving when stdin reaches end of file (for manual runs)")
    parser.add_argument("--verbose", action="store_true", help="log every request to stderr")
    parser.add_argument("--caption-bytes", type=int, default=0, metavar="N",
                        help="fill each item's catalogue caption up to N bytes")
    parser.add_argument("--demo", action="store_true",
                        help="the demo shop's items (demo_catalogue.py), which change between walks")
    parser.add_argument("--off-site-links", action="store_true",
                        help="the first list page also links to another host, a file and a script")
    args = parser.parse_args(argv)
    if not 0 <= args.items <= MAX_ITEMS:
        parser.error(f"--items must be between 0 and {MAX_ITEMS}")
    if args.item_delay < 0:
        parser.error("--item-delay must not be negative")
    if not 1.0 <= args.slow_with_load <= 10.0:
        parser.error("--slow-with-load must be between 1 and 10")
    if args.picture_delay < 0:
        parser.error("--picture-delay must not be negative")
    if args.caption_bytes < 0:
        parser.error("--caption-bytes must not be negative")
    if args.per_page < 1:
        parser.error("--per-page must be at least 1")
    if not 0 <= args.port <= 65535:
        parser.error("--port must be between 0 and 65535")
    catalogue = Catalogue(args.items, args.per_page, args.seed)
    if catalogue.pages > MAX_PAGES:
        parser.error(f"--items / --per-page gives {catalogue.pages} pages; at most {MAX_PAGES} fit")
    if args.caption_bytes > 0:
        long_captions(catalogue, args.caption_bytes)
    if args.demo:
        import demo_catalogue
        demo_catalogue.install(catalogue)
    if args.expected_dir:
        directory = os.path.abspath(args.expected_dir)
        try:
            write_expected(catalogue, directory)
        except OSError as e:
            sys.exit(f"fakeoffice: cannot write the expected files to {e.filename or directory}: "
                     f"{e.strerror or e}.")
    serve(catalogue, args)


if __name__ == "__main__":
    main()
