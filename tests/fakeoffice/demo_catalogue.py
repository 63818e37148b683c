"""The demo shop's items: what tools/run.sh shows a newcomer (fakeoffice.py --demo).

The tests' catalogue is made of trick values that look broken to a person; this
one is a small shop's range as its owner would enter it, with line breaks in
the captions, a quote in a name and an emoji in a catch copy, so that the CSV
still shows how such values are written. Between two walks the shop changes a
few items (a price, a stock, a catch copy), so that the second walk's change
report has something to show.

Python 3 standard library only.
"""

import threading

import fakeoffice as fo

# (item number prefix, name, variants as (label, price, stock), catch copy,
#  caption lines, material, genre id, category, gift wrapping)
PRODUCTS = (
    ("TW-10", "今治タオル フェイスタオル 3枚組", (("ホワイト", 1980, 42), ("ネイビー", 1980, 17)),
     "ふんわり厚手、毎日使いに", ("吸水性に優れた今治産のタオルです。", "洗うほどにやわらかくなります。"),
     "綿 100%", "100986", "タオル", False),
    ("TW-20", "今治タオル バスタオル", (("ホワイト", 3300, 25), ("グレー", 3300, 0)),
     "ホテル仕様のボリューム", ("大判 60×120 cm。", "乾きやすいパイル織りです。"),
     "綿 100%", "100986", "タオル", True),
    ("MG-30", 'マグカップ "Morning" 350ml', (("藍", 2640, 12), ("白磁", 2640, 30)),
     "朝の一杯を少し特別に", ('窯元と作った "Morning" シリーズのマグです。', "電子レンジ・食洗機に対応しています。"),
     "磁器", "215783", "食器", True),
    ("KY-40", "南部鉄器 急須 0.5L", (("黒", 8800, 6), ("紺", 8800, 3)),
     "職人が一つずつ仕上げた急須", ("内側はホーロー加工で、お手入れが簡単です。", "茶こし付き。"),
     "鋳鉄", "558944", "茶器", True),
    ("TE-50", "静岡県産 深蒸し煎茶 100g", (("1袋", 1080, 120), ("3袋セット", 2980, 48)),
     "まろやかな甘みと深い緑", ("2024年 一番茶を使用しています。", "おいしい淹れ方を同封します。"),
     "緑茶", "100316", "日本茶", False),
    ("AZ-60", "北海道産 小豆 500g", (("1袋", 864, 80), ("2袋", 1620, 35)),
     "煮崩れしにくい大粒", ("十勝で育った小豆です。", "あんこ作りやお赤飯に。"),
     "小豆", "100227", "豆・穀物", False),
    ("CB-70", "国産ひのき まな板", (("小 30cm", 2750, 20), ("大 42cm", 4180, 9)),
     "刃あたりのやさしい木のまな板", ("ひのきの香りが心地よいまな板です。", "使用後は立てて乾かしてください。"),
     "ひのき", "215656", "キッチン用品", True),
    ("BG-80", "帆布トートバッグ A4", (("生成り", 3850, 14), ("カーキ", 3850, 22)),
     "通勤にも買い物にも", ("A4 の書類がすっぽり入ります。", "内ポケット 2 つ付き。"),
     "綿帆布 8号", "110729", "バッグ", False),
    ("ST-90", "綿麻ストール", (("ベージュ", 4400, 11), ("チャコール", 4400, 7)),
     "一年中使える軽い巻き物", ("さらりとした肌ざわりの綿麻です。", "約 70×180 cm。"),
     "綿 60%、麻 40%", "100371", "ファッション小物", True),
    ("TB-11", "ステンレス タンブラー 420ml", (("シルバー", 2480, 40), ("マットブラック", 2480, 28)),
     "氷が長持ちする真空二重構造", ("温かい飲み物も冷たい飲み物も。", "ふたは別売りです。"),
     "ステンレス鋼", "215781", "食器", False),
    ("TN-12", "手ぬぐい 富士山柄", (("藍", 1320, 60), ("朱", 1320, 45)),
     "ちょっとした贈り物に", ("注染で染めた手ぬぐいです。", "使うほどに色がなじみます。"),
     "綿 100%", "110857", "和雑貨", True),
    ("HS-13", "竹製 箸 5膳セット", (("定番", 1650, 33), ("名入れ", 2200, 15)),
     "家族みんなで使える箸", ("天然の竹を使った箸です。", "名入れは注文から 5 日ほどで発送します。"),
     "竹", "215655", "食器", True),
    ("AC-14", "アロマキャンドル ラベンダー", (("S", 1760, 26), ("L", 3080, 12)),
     "やさしい香りでひと休み", ("大豆由来のワックスを使っています。", "燃焼時間: S 約 20 時間、L 約 45 時間。"),
     "ソイワックス", "404709", "インテリア", True),
    ("IN-15", "万年筆用インク 50ml", (("ブルーブラック", 1980, 18), ("セピア", 1980, 9)),
     "書くたびに表情が変わる色", ("にじみにくく、乾きの早いインクです。", "ボトルは再利用できるガラス製です。"),
     "染料インク", "215930", "文房具", False),
    ("IP-16", "和紙 一筆箋", (("桜", 550, 90), ("紅葉", 550, 70)),
     "季節のひとことを添えて", ("手すき和紙の一筆箋 30 枚入りです。", "万年筆でもにじみません。"),
     "和紙", "215931", "文房具", False),
    ("DC-17", "ドリップコーヒー 10袋", (("深煎り", 1296, 55), ("中煎り", 1296, 64)),
     "お湯を注ぐだけの本格コーヒー", ("焙煎したてを個包装にしました。", "1 袋でマグカップ 1 杯分です。"),
     "コーヒー豆", "100316", "コーヒー", False),
    ("GF-18", "ギフトセット 煎茶と湯呑み", (("湯呑み 1客", 5500, 10), ("湯呑み 2客", 7700, 4)),
     "🎁 贈り物にもどうぞ", ("深蒸し煎茶と有田焼の湯呑みのセットです。", "のし・メッセージカードを承ります。"),
     "磁器、緑茶", "100316", "ギフト", True),
    ("LM-19", "麻 ランチョンマット 2枚組", (("生成り", 2200, 38), ("グレー", 2200, 21)),
     "食卓をすっきり整える", ("洗濯機で洗える麻のマットです。", "約 32×45 cm。"),
     "麻 100%", "215659", "キッチン用品", False),
)

DELIVERY = (("1000", "1～2日以内に発送"), ("2000", "3～4日以内に発送"), ("3000", "1週間以内に発送"))


def _items():
    """One dict per item of the demo shop, two variants of each product."""
    items = []
    for prefix, name, variants, catch, lines, material, genre, category, gift in PRODUCTS:
        for n, (label, price, stock) in enumerate(variants, 1):
            number = f"{prefix}{n:02d}"
            items.append({
                "mng_number": number.lower(), "item_number": number,
                "item_name": f"{name} {label}", "catch_copy": catch, "price": str(price),
                "stock": stock, "lines": lines, "material": material, "genre": genre,
                "category": category, "gift": gift, "label": label,
                "delivery": 1 if stock == 0 else 0, "weight": str(200 + 150 * (len(items) % 7)),
            })
    return items


def _radio(values, checked):
    return (fo.RADIO, [(v, v == checked) for v in values])


def _select(options, chosen):
    return (fo.SELECT, [(v, label, v == chosen) for v, label in options])


def _controls(item):
    """All 72 fields of one item as the back-office's form holds them."""
    caption = (f"{item['item_name']}\n\n" + "\n".join(item["lines"]) +
               f"\n\n素材: {item['material']}\n生産国: 日本")
    image = f"https://image.example.jp/demo/{item['mng_number']}.jpg"
    delivery = DELIVERY[item["delivery"]][0]
    values = {
        "mng_number": (fo.TEXT, item["mng_number"]),
        "item_number": (fo.TEXT, item["item_number"]),
        "item_name": (fo.TEXT, item["item_name"]),
        "catch_copy": (fo.TEXT, item["catch_copy"]),
        "mobile_catch_copy": (fo.TEXT, item["catch_copy"]),
        "price": (fo.TEXT, item["price"]),
        "dual_price_id": _select((("", "表示しない"), ("1", "当店通常価格"),
                                  ("2", "メーカー希望小売価格")), ""),
        "regular_price_type": _radio(("0", "1"), "0"),
        "regular_price": (fo.TEXT, ""),
        "tax_flag": _radio(("0", "1"), "0"),
        "postage_flag": _radio(("0", "1"), "0"),
        "soryo_kbn1": (fo.CHECK, False, "1"),
        "soryo_kbn2": (fo.CHECK, False, "1"),
        "postage": (fo.TEXT, ""),
        "daibiki_flag": _radio(("0", "1"), "0"),
        "noshi_flag": (fo.CHECK, item["gift"], "1"),
        "sell_flag": _radio(("0", "1"), "0"),
        "release_date_year": _select((("", "----"), ("2024", "2024"), ("2025", "2025")), ""),
        "release_date_month": _select((("", "--"),), ""),
        "release_date_day": _select((("", "--"),), ""),
        "panf_flag": (fo.CHECK, False, "1"),
        "ask_flag": (fo.CHECK, False, "1"),
        "stock_notify_flag": (fo.CHECK, item["stock"] == 0, "1"),
        "sale_stime_year": (fo.TEXT, ""),
        "sale_stime_month": _select((("", "--"),), ""),
        "sale_stime_day": _select((("", "--"),), ""),
        "sale_stime_hour": _select((("", "--"),), ""),
        "sale_stime_min": _select((("", "--"),), ""),
        "sale_etime_year": (fo.NUMBER, ""),
        "sale_etime_month": _select((("", "--"),), ""),
        "sale_etime_day": _select((("", "--"),), ""),
        "sale_etime_hour": _select((("", "--"),), ""),
        "sale_etime_min": _select((("", "--"),), ""),
        "units_type": _radio(("0", "1"), "0"),
        "units": (fo.TEXT, "1"),
        "inventory_type": _radio(("1", "2", "3"), "2"),
        "inventory": (fo.NUMBER, str(item["stock"])),
        "nokori": (fo.HIDDEN, "0"),
        "restore_inventory_flag": (fo.CHECK, True, "1"),
        "backorder_flag": _radio(("0", "1"), "0"),
        "normal_delvdate_id": _select(DELIVERY, delivery),
        "catalog_caption": (fo.AREA, caption, False),
        "mobile_caption": (fo.AREA, item["catch_copy"] + "\n" + item["lines"][0], False),
        "smart_caption": (fo.AREA, "<p>" + "<br>\n".join(item["lines"]) + "</p>", True),
        "display_caption": (fo.AREA, "", False),
        "image_url1": (fo.TEXT, image),
        "image_alt1": (fo.TEXT, item["item_name"]),
        "image_url2": (fo.HIDDEN, ""),
        "image_alt2": (fo.TEXT, ""),
        "image_url3": (fo.TEXT, ""),
        "image_alt3": (fo.HIDDEN, ""),
        "image_search_url": (fo.URL, ""),
        "movie_url": (fo.TEXT, ""),
        "genre_id": (fo.HIDDEN, item["genre"]),
        "tag_id": (fo.HIDDEN, ""),
        "rcatalogid_type": _radio(("0", "1"), "0"),
        "rcatalog_id": (fo.TEXT, ""),
        "catalogId_exemption_reason": _select((("", "選択してください"), ("1", "セット商品"),
                                               ("5", "自社製品")), "5"),
        "plural_item_page": _radio(("0", "1"), "0"),
        "category_1": (fo.HIDDEN, item["category"]),
        "category_2": (fo.HIDDEN, ""),
        "category_3": (fo.HIDDEN, ""),
        "category_4": (fo.AREA, "", False),
        "category_5": (fo.HIDDEN, ""),
        "item_weight": (fo.TEXT, item["weight"]),
        "limited_flag": (fo.CHECK, False, "1"),
        "limited_passwd": (fo.PASSWORD, ""),
        "depot_flag": _radio(("0", "1"), "0"),
        "ha_name": (fo.TEXT, "カラー・サイズ"),
        "va_name": (fo.TEXT, item["label"]),
        "inventory_disp_type": _select((("0", "表示しない"), ("1", "在庫数を表示")), "1"),
        "inventory_disp": (fo.HIDDEN, ""),
    }
    assert list(values) == list(fo.FIELDS)
    return list(values.items())


def _change(items, walk):
    """What the shop changes after its walk-th whole walk: a price lowered, a
    stock sold down and a catch copy that announces it."""
    sale = items[(walk * 7) % len(items)]
    sale["price"] = str(int(sale["price"]) * 9 // 100 * 10)
    sale["catch_copy"] = "【10%オフ】" + sale["catch_copy"].removeprefix("【10%オフ】")
    sold = items[(walk * 7 + 3) % len(items)]
    sold["stock"] = max(0, sold["stock"] - 5)
    restocked = items[(walk * 7 + 5) % len(items)]
    restocked["stock"] += 24


def install(catalogue):
    """Gives the catalogue the demo shop's items in place of the tests' values.
    Once every item has been read after a list page, the next list page comes
    with the shop's changes of the day."""
    base = _items()
    items = [dict(base[(i - 1) % len(base)]) for i in range(1, catalogue.items + 1)]
    for i in range(len(base), len(items)):
        # A catalogue larger than the demo's range repeats it under other numbers.
        items[i]["mng_number"] += f"-{i // len(base) + 1}"
        items[i]["item_number"] += f"-{i // len(base) + 1}"
    lock = threading.Lock()
    # The items whose pages were served since the last change. The records of
    # the expected files and of /__control/records are no walk.
    served, walks = set(), [0]
    page_items = catalogue.page_items

    def controls(item_id):
        with lock:
            served.add(item_id)
            return _controls(items[item_id - 1])

    def record(item_id):
        with lock:
            return [fo.control_value(c) for _, c in _controls(items[item_id - 1])]

    def shown(page):
        with lock:
            if items and len(served) == len(items):
                walks[0] += 1
                served.clear()
                _change(items, walks[0])
        return page_items(page)

    catalogue.controls = controls
    catalogue.record = record
    catalogue.page_items = shown
    catalogue.name = lambda item_id: items[item_id - 1]["item_name"]
    catalogue.near_misses = False
