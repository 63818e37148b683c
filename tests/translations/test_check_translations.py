#!/usr/bin/env python3
"""The rules of check_translations.py on small sources and .ts files: each
row a text that must be caught, or one that must pass."""
import pathlib
import sys
import tempfile
import unittest
from xml.sax.saxutils import escape

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_translations  # noqa: E402

# (case, C++ source, the calls that lupdate cannot take)
CALLS = [
    ("helper passing its parameter", 'QString Tr(const char* AText) {\n'
     '    return QCoreApplication::translate("TExportTarget", AText);\n}\n', ["translate"]),
    ("tr of a parameter", "QString F(const char* T) { return tr(T); }\n", ["tr"]),
    ("context from a variable", 'QCoreApplication::translate(Context, "Text");\n', ["translate"]),
    ("text built at run time", 'tr(QStringLiteral("a").toUtf8().constData());\n', ["tr"]),
    ("noop of a variable", "const char* A = QT_TRANSLATE_NOOP(\"C\", Name);\n",
     ["QT_TRANSLATE_NOOP"]),
    ("literal tr", 'tr("Cannot open the file \\"%1\\": %2.").arg(A, B);\n', []),
    ("literal translate with a comment argument",
     'QCoreApplication::translate("C", "%1 (%2)", "a status").arg(A);\n', []),
    ("literals over several lines", 'tr("The walk "\n   "cannot start.");\n', []),
    ("plural form", 'tr("%n item(s)", nullptr, Count);\n', []),
    ("noop", 'const char* A = QT_TRANSLATE_NOOP("C", "Text");\n', []),
    ("declaration of an override",
     "QString translate(const char* AContext, const char* ASource) const override;\n", []),
    ("in a comment or a string", '// tr(AText) is not a call\nauto A = "translate(X, Y)";\n',
     []),
    ("helper whose texts are marked",
     '// Every text given is marked with QT_TRANSLATE_NOOP("C", ...).\n'
     'const QString T = FTranslator->translate("C", ASourceText);\n', []),
    ("a raw string holding a call", 'auto A = R"(tr(X))"; tr(Y);\n', ["tr"]),
]

# (case, source text, Japanese translation, the rule broken, or None)
GLOSSARY = [
    ("export in katakana", "Cannot compare with the previous export: %1",
     "前回のエクスポートと比べられません: %1", "書き出し"),
    ("walk as processing", "The walk to the file \"%1\" cannot go on.",
     "ファイル「%1」への処理を続けられません。", "巡回"),
    ("status text inside a sentence", "The sign-in information cannot be deleted while a walk "
     "is under way.", "処理中はサインイン情報を消去できません。", "巡回"),
    ("stop as the status word", "Lines written before the stop: %1.",
     "中止までに書き出した行数: %1。", "停止"),
    ("log-in", "Log-in required", "ログインが必要です", "サインイン"),
    ("session ended", "the session has ended", "セッションが終了しています", "切れています"),
    ("column name in a sentence", "The file \"%1\" holds the item with the mng_number \"%2\" twice.",
     "ファイル「%1」には mng_number が「%2」の商品が 2 回あります。", "商品管理番号"),
    ("half-width quotes", "Cannot open the file \"%1\".", "ファイル \"%1\" を開けません。", "「」"),
    ("single quotes", "Unknown option '%1'.", "不明なオプション '%1' です。", "「」"),
    ("half-width brackets", "Cannot open the file (%1).", "ファイルを開けません (%1)。", "（）"),
    ("half-width button name", "Press [続行] to go on.", "[続行] を押すと続けます。", "［続行］"),
    ("no space before a Latin word", "HTML documents", "HTML文書", "space"),
    ("no space after a placeholder", "%1 lines", "%1行", "space"),
    ("reading as loading", "Cannot read the file \"%1\".", "ファイル「%1」を読み込めません。",
     "読み取る"),
    ("loading as reading", "The page %1 could not be loaded.",
     "ページ %1 を読み取れませんでした。", "読み込む"),
    ("half-width question mark", "Leave the file as it is?", "ファイルをそのままにしますか?",
     "？"),
    ("half-width exclamation mark", "Done!", "終わりました!", "！"),
    ("half-width question mark after a bracket", "Go on (items are read again)?",
     "続行しますか（商品は読み直されます）?", "？"),
    ("refusal as 断る", "The back-office refused the page %1.",
     "バックオフィスがページ %1 を断りました。", "拒否"),
    ("refusal as 断った", "The back-office refused pages.",
     "バックオフィスがページを断ったため、減らします。", "拒否"),
    ("cannot be read as 読めない", "The journal could not be read.",
     "巡回の記録を読めないため、再開できません。", "読み取れない"),
    ("cannot be read as 読めません", "Cannot read the file \"%1\".",
     "ファイル「%1」を読めません。", "読み取れない"),
    ("sign-in information deleted as 削除", "The cookies and the cache were deleted.",
     "Cookie とキャッシュを削除しました。", "消去"),
    ("sign-in information deleted", "The sign-in information cannot be deleted now.",
     "今はサインイン情報を削除できません。", "消去"),
    ("in line", "Cannot read the file \"%1\": %2.", "ファイル「%1」を読み取れません: %2。", None),
    ("full-width question mark", "Delete the cookies? Sign in again.",
     "Cookie を消去しますか？ サインインし直す必要があります。", None),
    ("question mark in a command line", "Run orvanta --help?", "orvanta --help? を実行します。",
     None),
    ("an interruption is no refusal", "The walk was cut off.", "巡回が中断されました。", None),
    ("removed items are deleted", "Removed", "削除", None),
    ("a page that cannot be loaded", "The page %1 could not be loaded.",
     "ページ %1 を読み込めませんでした。", None),
    ("file filter as the save dialog names it", "CSV files (*.csv *.CSV)",
     "CSVファイル(*.csv *.CSV)", None),
    ("accelerator", "&User name:", "ユーザー名(&U):", None),
    ("usage line", "Usage: orvanta [options] [URL]", "使い方: orvanta [オプション] [URL]", None),
    ("a quote shown as itself", "characters ('\"', '<')", "文字（「\"」「<」）", None),
    ("header line kept", "line 1 is not (mng_number,item_number,...)",
     "1 行目が（mng_number,item_number,...）ではありません", None),
    ("button names", "Press [続行] or [この商品を飛ばす].",
     "［続行］か［この商品を飛ばす］を押してください。", None),
    ("loading and reading in one text", "The page %1 was loaded but could not be read.",
     "ページ %1 を読み込みましたが、読み取れませんでした。", None),
]


def ts_file(folder, source, translation):
    path = pathlib.Path(folder) / "x_ja.ts"
    path.write_text(
        '<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n'
        '<TS version="2.1" language="ja_JP">\n<context>\n    <name>C</name>\n'
        f"    <message>\n        <source>{escape(source)}</source>\n"
        f"        <translation>{escape(translation)}</translation>\n"
        "    </message>\n</context>\n</TS>\n", encoding="utf-8")
    return path


class TestRules(unittest.TestCase):
    def test_calls(self):
        with tempfile.TemporaryDirectory() as folder:
            for case, source, expected in CALLS:
                with self.subTest(case):
                    path = pathlib.Path(folder) / "a.cpp"
                    path.write_text(source, encoding="utf-8")
                    found = [name for _, name in check_translations.untranslatable_calls(path)]
                    self.assertEqual(found, expected)

    def test_counts(self):
        for case, numerus, flagged in [("count without plural forms", False, True),
                                       ("count with plural forms", True, False)]:
            with self.subTest(case):
                with tempfile.TemporaryDirectory() as folder:
                    path = ts_file(folder, "%n item(s) skipped", "%n 件を飛ばしました")
                    if numerus:
                        text = path.read_text(encoding="utf-8").replace(
                            "<message>", '<message numerus="yes">')
                        path.write_text(text.replace(
                            "<translation>%n 件を飛ばしました</translation>",
                            "<translation><numerusform>%n 件を飛ばしました</numerusform>"
                            "</translation>"), encoding="utf-8")
                    faults = check_translations.unfinished(path)
                    self.assertEqual(any("(s)" in fault[2] for fault in faults), flagged, faults)

    def test_glossary(self):
        with tempfile.TemporaryDirectory() as folder:
            for case, source, translation, rule in GLOSSARY:
                with self.subTest(case):
                    faults = check_translations.glossary_faults(
                        ts_file(folder, source, translation))
                    if rule is None:
                        self.assertEqual(faults, [])
                    else:
                        self.assertTrue(any(rule in fault[3] for fault in faults), faults)


if __name__ == "__main__":
    unittest.main()
