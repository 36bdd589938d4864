#!/usr/bin/env python3
"""The message catalogs po/*.po, read as a user meets them:

- each passes `msgfmt --check` (format directives, headers) and keeps a keyboard
  accelerator ("&") exactly where the English string has one;
- within one menu (the menu bar, each menu, each dialog's set of labels) no two
  accelerators share a letter in any language, English included; strings a catalog
  leaves untranslated count in English, as they are shown;
- a menu item's shortcut (after the tab) is kept as it is: the toolkit reads it;
- the desktop entry has the translated Name, GenericName and Comment of each language.

The menus are read from the sources: the items appended to one menu (`menu->Append(id,
wxGetTranslation("..."))`) in one function, and the other translated labels of one
function, form one group.

  catalogs.py SOURCE_DIR
Prints "ok: ..." lines; on a fault prints "FAIL: ..." lines and exits 1."""
import codecs
import os
import re
import subprocess
import sys

failures = []


def fail(message):
    failures.append(message)
    print(f"FAIL: {message}")


def c_string(literal):
    """The text of a C string literal's inside."""
    return codecs.decode(literal.encode("utf-8"), "unicode_escape").encode("latin-1").decode("utf-8")


def read_catalog(path):
    """msgid -> msgstr of the translated, not fuzzy, entries (what msgfmt puts in the .mo)."""
    entries = {}
    for block in re.split(r"\n\s*\n", open(path, encoding="utf-8").read()):
        lines = block.strip().split("\n")
        if any(line.startswith("#~") for line in lines):
            continue
        if any(line.startswith("#,") and "fuzzy" in line for line in lines):
            continue
        fields, current = {}, None
        for line in lines:
            if line.startswith("#"):
                continue
            if line.startswith('"'):
                fields[current] += c_string(line[1:-1])
                continue
            key, rest = line.split(" ", 1)
            current = key
            fields[key] = c_string(rest.strip()[1:-1])
        if fields.get("msgid") and fields.get("msgstr") and "msgctxt" not in fields:
            entries[fields["msgid"]] = fields["msgstr"]
    return entries


CALL = re.compile(r'wxGetTranslation\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)')
MENU_CALL = re.compile(r'(\w+)->(?:Append|Insert|Prepend)\(\s*[^,()]+,\s*wxGetTranslation\(\s*"')


def source_groups(source_dir):
    """{(file, function, receiver): [msgid, ...]} of the translated labels."""
    groups = {}
    skip = {"tests", "bench", "po", "help", "resources"}
    for root, dirs, files in os.walk(source_dir):
        dirs[:] = [d for d in dirs if d not in skip and not d.startswith((".", "build"))]
        for name in sorted(files):
            if not name.endswith(".cpp"):
                continue
            path = os.path.join(root, name)
            function = ""
            for line in open(path, encoding="utf-8"):
                if re.match(r"[A-Za-z_].*\(", line) and not line.rstrip().endswith(";"):
                    function = line.strip()
                for call in CALL.finditer(line):
                    literals = re.findall(r'"((?:[^"\\]|\\.)*)"', call.group(1))
                    msgid = "".join(c_string(l) for l in literals)
                    menu = MENU_CALL.search(line[:call.end()])
                    receiver = menu.group(1) if menu else "labels"
                    key = (os.path.relpath(path, source_dir), function, receiver)
                    groups.setdefault(key, []).append(msgid)
    return groups


def accelerator(label):
    """The letter after a single "&" in the label's text (before any tab), or None."""
    text = label.split("\t")[0].replace("&&", "")
    at = text.find("&")
    return text[at + 1].lower() if 0 <= at < len(text) - 1 else None


def check_groups(language, groups, translate):
    clashes = 0
    for (path, function, receiver), msgids in groups.items():
        seen = {}
        for msgid in msgids:
            label = translate(msgid)
            letter = accelerator(label)
            if letter is None:
                continue
            if letter in seen and seen[letter] != label:
                fail(f"{language}: {label!r} and {seen[letter]!r} share the accelerator {letter!r} "
                     f"({path}, {receiver} in {function})")
                clashes += 1
            seen[letter] = label
    return clashes


def main():
    source_dir = sys.argv[1]
    po_dir = os.path.join(source_dir, "po")
    languages = sorted(f[:-3] for f in os.listdir(po_dir) if f.endswith(".po"))
    if not languages:
        fail("no catalogs in po/")
    groups = source_groups(source_dir)
    if not any(receiver != "labels" for _, _, receiver in groups):
        fail("no menu found in the sources")
    if check_groups("English", groups, lambda msgid: msgid) == 0:
        print("ok: English accelerators unique within each menu")

    desktop = open(os.path.join(source_dir, "resources", "narrix.desktop"), encoding="utf-8").read()
    for language in languages:
        path = os.path.join(po_dir, language + ".po")
        check = subprocess.run(["msgfmt", "--check", "--check-accelerators=&", "-o", os.devnull, path],
                               capture_output=True, text=True)
        if check.returncode != 0:
            fail(f"msgfmt --check {path}:\n{check.stderr}")
        catalog = read_catalog(path)
        if check_groups(language, groups, lambda msgid: catalog.get(msgid, msgid)) == 0:
            print(f"ok: {language}: accelerators unique within each menu and dialog")
        for msgid, msgstr in catalog.items():
            if "\t" in msgid and msgid.split("\t", 1)[1] != msgstr.partition("\t")[2]:
                fail(f"{language}: the shortcut of {msgid!r} is changed in {msgstr!r}")
        for key in ("Name", "GenericName", "Comment"):
            if not re.search(rf"^{key}\[{language}\]=\S", desktop, re.M):
                fail(f"the desktop entry has no {key}[{language}]")
    if failures:
        sys.exit(1)
    print(f"ok: catalogs {', '.join(languages)} checked")


main()
