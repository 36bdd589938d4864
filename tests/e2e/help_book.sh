#!/usr/bin/env bash
# The help book holds together: every page the contents, the index and the project name
# exists, every link between pages lands on a page and an anchor that exist, every
# picture is there, and every page is in the project's list (the search covers only those).
set -u
help=$(cd "$(dirname "$0")/../../help" && pwd)
python3 - "$help" <<'PY'
import html.parser, os, re, sys
folder = sys.argv[1]
pages = sorted(f for f in os.listdir(folder) if f.endswith(".html"))

class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.anchors, self.links, self.images = set(), [], []
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "a" and "name" in a:
            self.anchors.add(a["name"])
        if tag == "a" and "href" in a:
            self.links.append(a["href"])
        if tag == "img":
            self.images.append(a.get("src", ""))

parsed = {}
for name in pages:
    p = Page()
    p.feed(open(os.path.join(folder, name), encoding="utf-8").read())
    parsed[name] = p

problems = []
def check(where, target):
    if re.match(r"^[a-z]+:", target):
        return
    page, _, anchor = target.partition("#")
    page = page or where
    if page not in parsed:
        problems.append(f"{where}: no page {page}")
    elif anchor and anchor not in parsed[page].anchors:
        problems.append(f"{where}: no anchor {anchor} in {page}")

for name, p in parsed.items():
    for link in p.links:
        check(name, link)
    for image in p.images:
        if not os.path.exists(os.path.join(folder, image)):
            problems.append(f"{name}: no picture {image}")
for sitemap in ("narrix.hhc", "narrix.hhk"):
    for local in re.findall(r'name="Local" value="([^"]*)"', open(os.path.join(folder, sitemap)).read()):
        check(sitemap, local)
listed = open(os.path.join(folder, "narrix.hhp")).read().split("[FILES]")[1].split()
for name in pages:
    if name not in listed:
        problems.append(f"narrix.hhp: {name} is not listed")
for name in listed:
    if name not in parsed:
        problems.append(f"narrix.hhp: lists {name}, which does not exist")
for p in problems:
    print("FAIL:", p)
sys.exit(1 if problems else 0)
PY
status=$?
[ $status = 0 ] && echo "ok: every page, link, anchor and picture of the help book is there"
exit $status
