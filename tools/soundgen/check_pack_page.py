"""check_pack_page.py <sounds folder> <dumped DOM> [FOLDER...]: every WAV file of the pack has
a player on the listening page, the browser decoded every one, each row shows its figures, and
every folder's balance curve is drawn; for the folders named, over the recordings' mean and
spread."""
import html.parser
import os
import sys


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.players = {}  # page-relative path -> decoded state
        self.images = set()
        self.check = ""
        self.rows = []
        self._in_check = False
        self._row = None
        self.section = None
        self.balance = {}  # section -> {path class: drawn state}
        self._in_balance = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "audio":
            self.players[a.get("src", "")] = a.get("data-decoded", "")
        elif tag == "img":
            self.images.add(a.get("src", ""))
        elif tag == "p" and a.get("id") == "check":
            self._in_check = True
        elif tag == "tr":
            self._row = []
        elif tag == "section":
            self.section = a.get("id")
        elif tag == "svg" and a.get("class") == "balance":
            self._in_balance = True
            self.balance.setdefault(self.section, {})
        elif tag == "path" and self._in_balance:
            self.balance[self.section][a.get("class", "")] = a.get("data-drawn", "")

    def handle_endtag(self, tag):
        if tag == "svg":
            self._in_balance = False
        if tag == "p":
            self._in_check = False
        elif tag == "tr" and self._row is not None:
            self.rows.append("".join(self._row))
            self._row = None

    def handle_data(self, data):
        if self._in_check:
            self.check += data
        if self._row is not None:
            self._row.append(data)


def main():
    sounds, dom = sys.argv[1], sys.argv[2]
    page = Page()
    with open(dom, encoding="utf-8") as f:
        page.feed(f.read())
    files = []
    for folder, _, names in os.walk(sounds):
        for name in names:
            if name.lower().endswith(".wav"):
                rel = os.path.relpath(os.path.join(folder, name), sounds).replace(os.sep, "/")
                files.append(rel)
    problems = []
    if not files:
        problems.append("the pack holds no files")
    for rel in sorted(files):
        src = "pack/sounds/" + rel
        state = page.players.get(src)
        if state is None:
            problems.append(f"{rel}: no player on the page")
        elif state != "yes":
            problems.append(f"{rel}: not decoded ({state or 'no answer'})")
        if "pack/img/" + rel[:-4] + ".png" not in page.images:
            problems.append(f"{rel}: no spectrogram")
    figures = [r for r in page.rows if "dBTP" in r and "LUFS" in r and " ms" in r]
    if len(figures) != len(files):
        problems.append(f"{len(figures)} rows with figures for {len(files)} files")
    folders = sorted({rel.split("/")[0] for rel in files})
    for folder in folders:
        drawn = page.balance.get(folder, {})
        if drawn.get("pack") != "yes":
            problems.append(f"{folder}: its balance curve is not drawn ({drawn or 'no curve'})")
    for folder in sys.argv[3:]:
        drawn = page.balance.get(folder, {})
        for part in ("recorded", "spread"):
            if drawn.get(part) != "yes":
                problems.append(f"{folder}: the recordings' {part} is not drawn")
    # The recorded takes' players count too.
    expected = f"decoded {len(page.players)} of {len(page.players)}"
    if page.check.strip() != expected:
        problems.append(f"page says '{page.check.strip()}', not '{expected}'")
    for p in problems[:40]:
        print("check-pack-page:", p)
    if problems:
        print(f"check-pack-page: {len(problems)} problems")
        return 1
    print(f"check-pack-page: {len(files)} files on the page, all decoded")
    return 0


if __name__ == "__main__":
    sys.exit(main())
