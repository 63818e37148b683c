#!/usr/bin/env python3
"""Runs lupdate over the program's sources into a scratch copy of each .ts file
and fails on every message that is not translated to the end: one that is new
in the sources, one marked unfinished, and one whose source text has vanished
from the sources (its translation would be dead weight, or a changed text's
stale one).

It also fails on every call of tr() or translate() whose context or text is
not a string literal: lupdate passes over such a call without a word, so the
text it translates (through a helper taking the text as a parameter, say)
would reach the user in English.

    check_translations.py <lupdate> <source list file> <ts file>...
"""
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET


def unfinished(ts_path):
    """(context, source, what) for each message of ts_path not translated to the end."""
    found = []
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name", "")
        for message in context.iter("message"):
            source = message.findtext("source", "")
            translation = message.find("translation")
            kind = translation.get("type", "") if translation is not None else "missing"
            if "(s)" in source and message.get("numerus") != "yes":
                found.append((name, source, "a count with \"(s)\": give it plural forms "
                              "(tr() with %n) or a wording that needs none"))
            if kind in ("vanished", "obsolete"):
                found.append((name, source, "no longer in the sources"))
            elif kind == "unfinished":
                found.append((name, source, "not translated"))
            elif translation is None or not (
                (translation.text or "").strip()
                or any((form.text or "").strip() for form in translation.iter("numerusform"))
            ):
                found.append((name, source, "empty translation"))
    return found


# C++ source with comments, character literals and the insides of string
# literals blanked out (each literal stays as "" so that the calls' shapes
# remain), line breaks kept for the line numbers.
_TOKEN = re.compile(r"""//[^\n]*|/\*.*?\*/|(?:u8|u|U|L)?R"([^(\s]*)\(.*?\)\1"|"""
                    r"""(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'""", re.S)


def _blank(source):
    def replace(match):
        text = match.group(0)
        newlines = "\n" * text.count("\n")
        if text.startswith(("//", "/*")):
            return " " + newlines
        if text.endswith("'"):
            return "' '"
        return '""' + newlines
    return _TOKEN.sub(replace, source)


# A literal argument: one or more adjacent string literals.
_LITERAL = r'(?:""\s*)+'
_CALL = re.compile(r"\b(tr|translate|QT_TR_NOOP|QT_TRANSLATE_NOOP|QT_TR_N_NOOP|QT_TRANSLATE_N_NOOP)\s*\(")
# A function's own declaration or definition (a parameter list), not a call.
_PARAMETERS = re.compile(r"\s*(?:\)|(?:const\s+)?[\w:<>]+[\s*&]+\w+\s*[,)=])")


# A helper that hands on texts which every caller marks for lupdate says so in
# a comment on the line of its call or the line before it.
_MARKED = "marked with QT_TRANSLATE_NOOP"


def untranslatable_calls(path):
    """(line, call) for each tr()/translate() in path that lupdate cannot take."""
    original = pathlib.Path(path).read_text(encoding="utf-8", errors="replace")
    lines = original.splitlines()
    text = _blank(original)
    found = []
    for match in _CALL.finditer(text):
        name, rest = match.group(1), text[match.end():]
        if _PARAMETERS.match(rest):
            continue
        literals = 2 if name in ("translate", "QT_TRANSLATE_NOOP", "QT_TRANSLATE_N_NOOP") else 1
        if not re.match(r"\s*" + r"\s*,\s*".join([_LITERAL] * literals) + r"\s*[,)]", rest):
            line = text.count("\n", 0, match.start()) + 1
            if any(_MARKED in lines[index] for index in (line - 2, line - 1) if index >= 0):
                continue
            found.append((line, name))
    return found


# The glossary (app/translations/GLOSSARY.md) where a rule can say it: for
# Japanese, (what a translation must not hold, why, the exceptions it may hold).
_JA_RULES = [
    (r"エクスポート", "an export is 書き出し", None),
    (r"処理", "the walk is 巡回 (処理中 is the status line's own text, never in a sentence)", None),
    (r"中止", "stopping is 停止 (中止します。 is the status line's own text)", None),
    (r"ログイン", "signing in is サインイン", None),
    (r"セッションが終了", "an ended session is セッションが切れています", None),
    (r"mng_number(?!,item_number)", "the column mng_number is 商品管理番号 "
     "(the CSV header line stays as it is)", None),
    (r'["\']', "quotes are 「」 in Japanese sentences", r'「["\']」'),
    (r"[()]", "brackets are （） in Japanese sentences",
     r"\(&\w\)|\(\*[^()]*\)"),
    (r"[\[\]]", "button names are quoted as ［続行］",
     r"\[(?:URL|オプション)\]"),
    (r"[\u3041-\u30ff\u4e00-\u9fff][A-Za-z0-9%]|[A-Za-z0-9][\u3041-\u30ff\u4e00-\u9fff]",
     "a space stands between Japanese and Latin words", r"CSVファイル"),
    (r"[\u3001-\u30ff\u4e00-\u9fff\uff01-\uff60][?!]",
     "a question or exclamation after Japanese text ends with a full-width ？ or ！", None),
    (r"断[らりるれろっ]", "a refusal is 拒否 (拒否する)", None),
    (r"読め[なま]", "what cannot be read is 読み取れない (読み取れません)", None),
]
# Words of the English source and the one Japanese word for each: a translation
# of a text that reads (and loads nothing) must not load, and the other way round.
_JA_SOURCE_RULES = [
    (r"\bread", r"\bload", r"読み込", "reading is 読み取る (loading a page is 読み込む)"),
    (r"\bload", r"\bread", r"読み取", "loading a page is 読み込む (reading is 読み取る)"),
    # Removed items of the change report are 削除 (deleted from the shop).
    (r"sign-in information|cookies", r"(?!)", r"削除",
     "the sign-in information (cookies and cache) is deleted with 消去, as its button says"),
]


def glossary_faults(ts_path):
    """(context, source, translation, rule) for each Japanese translation against the glossary."""
    root = ET.parse(ts_path).getroot()
    if not (root.get("language") or "").startswith("ja"):
        return []
    found = []
    for context in root.iter("context"):
        name = context.findtext("name", "")
        for message in context.iter("message"):
            source = message.findtext("source", "")
            translation = message.find("translation")
            if translation is None:
                continue
            texts = [translation.text or ""] + [form.text or "" for form in
                                                translation.iter("numerusform")]
            for text in texts:
                if not text:
                    continue
                for pattern, rule, allowed in _JA_RULES:
                    rest = re.sub(allowed, "", text) if allowed else text
                    if re.search(pattern, rest):
                        found.append((name, source, text, rule))
                for word, other, japanese, rule in _JA_SOURCE_RULES:
                    if (re.search(word, source, re.I) and not re.search(other, source, re.I)
                            and re.search(japanese, text)):
                        found.append((name, source, text, rule))
    return found


def main():
    lupdate, source_list, *ts_files = sys.argv[1:]
    failures = 0
    sources = [line.strip() for line in pathlib.Path(source_list).read_text().splitlines()
               if line.strip()]
    for source in sources:
        for line, name in untranslatable_calls(source):
            print(f"FAIL: {source}:{line}: {name}() without a literal context and text: "
                  "lupdate cannot see the text, which stays untranslated; write the "
                  "literal in the call (tr() of a class with Q_DECLARE_TR_FUNCTIONS, or "
                  "QCoreApplication::translate(\"Context\", \"Text\"))", file=sys.stderr)
            failures += 1
    with tempfile.TemporaryDirectory() as scratch:
        for ts_file in ts_files:
            copy = pathlib.Path(scratch) / pathlib.Path(ts_file).name
            shutil.copyfile(ts_file, copy)
            # A catalogue in the source texts' own language holds their plural
            # forms only.
            plural_only = (ET.parse(ts_file).getroot().get("language") or "").startswith("en")
            run = subprocess.run(
                [lupdate, "-locations", "none", *(["-pluralonly"] if plural_only else []),
                 "@" + source_list, "-ts", str(copy)],
                capture_output=True, text=True)
            # lupdate warns of texts it cannot take (tr() on a variable, an
            # unknown class); those would never be translated.
            warnings = [line for line in (run.stdout + run.stderr).splitlines()
                        if "warning" in line.lower() or "error" in line.lower()]
            if run.returncode != 0 or warnings:
                print(f"FAIL: lupdate on {ts_file} (status {run.returncode}):", file=sys.stderr)
                print(run.stdout + run.stderr, file=sys.stderr)
                failures += 1
                continue
            for context, source, text, rule in glossary_faults(copy):
                print(f"FAIL: {pathlib.Path(ts_file).name}: [{context}] {rule}: {source!r} "
                      f"-> {text!r}", file=sys.stderr)
                failures += 1
            for context, source, what in unfinished(copy):
                print(f"FAIL: {pathlib.Path(ts_file).name}: [{context}] {what}: {source!r}",
                      file=sys.stderr)
                failures += 1
    if failures:
        print(f"{failures} message(s) to translate; bring the files up to date with "
              "'cmake --build <build folder> --target update_translations', which "
              "also drops vanished texts, then translate what is marked unfinished.", file=sys.stderr)
        return 1
    print(f"OK: every message of {len(ts_files)} file(s) is translated")
    return 0


if __name__ == "__main__":
    sys.exit(main())
