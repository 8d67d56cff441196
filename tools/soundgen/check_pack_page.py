"""check_pack_page.py <sounds folder> <dumped DOM> [FOLDER...]: every WAV file of the pack has
a player on the listening page, the browser decoded every one, each row shows its figures, and
every folder's balance curve is drawn; for the folders named, over the recordings' mean and
spread."""
import os
import sys

sys.dont_write_bytecode = True  # no cache left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common",
                                "report"))
import page_dom  # noqa: E402


class Page:
    """What the check reads off the dumped DOM."""

    def __init__(self, dom):
        self.players = {e.get("src", ""): e.get("data-decoded", "") for e in dom.iter("audio")}
        self.images = {e.get("src", "") for e in dom.iter("img")}
        check = dom.by_id("check")
        self.check = check.text() if check is not None and check.tag == "p" else ""
        self.rows = [e.text() for e in dom.iter("tr")]
        self.balance = {}  # section -> {path class: drawn state}
        for svg in dom.iter("svg"):
            if svg.get("class") != "balance":
                continue
            section = svg.ancestor("section")
            drawn = self.balance.setdefault(section.get("id") if section else None, {})
            for path in svg.iter("path"):
                drawn[path.get("class", "")] = path.get("data-drawn", "")


def main():
    sounds, dom = sys.argv[1], sys.argv[2]
    page = Page(page_dom.read_dom(dom))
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
