"""check_cut_page.py <label track> <dumped DOM> <import's report>: the page shows every take
of the label track as a cut on the waveform, where the track puts it, and a row with its
onset, length, gain and a player the browser decoded to the take's length; the report and
the track agree on the number of takes."""
import os
import re
import sys

sys.dont_write_bytecode = True  # no cache left in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common",
                                "report"))
import page_dom  # noqa: E402


class Page:
    """What the check reads off the dumped DOM."""

    def __init__(self, dom):
        self.cuts = [(float(e.get("data-start")), float(e.get("data-end")))
                     for e in dom.iter("rect") if e.get("class") == "cut"]
        self.players = [(e.get("data-decoded", ""), float(e.get("data-seconds", "0")))
                        for e in dom.iter("audio")]
        self.waveform = any(len(e.get("d", "")) > 1000 for e in dom.iter("path"))
        check = dom.by_id("check")
        self.check = check.text() if check is not None and check.tag == "p" else ""
        self.rows = [e.text(" ") for e in dom.iter("tr") if e.get("class") == "take"]


def main():
    labels_file, dom_file, report_file = sys.argv[1:4]
    labels = []
    for line in open(labels_file, encoding="utf-8"):
        start, end, name = line.rstrip("\n").split("\t")
        labels.append((float(start), float(end), name))
    page = Page(page_dom.read_dom(dom_file))
    report = open(report_file, encoding="utf-8").read()
    problems = []
    written = re.search(r"would write (\d+) takes", report)
    if not labels or written is None or int(written.group(1)) != len(labels):
        problems.append(f"{len(labels)} labels, the report says {written and written.group(0)}")
    if not page.waveform:
        problems.append("no waveform")
    if len(page.cuts) != len(labels):
        problems.append(f"{len(page.cuts)} cuts on the page for {len(labels)} labels")
    for (start, end, name), cut in zip(labels, page.cuts):
        if abs(cut[0] - start) > 1e-5 or abs(cut[1] - end) > 1e-5:
            problems.append(f"{name}: cut at {cut}, the label at {(start, end)}")
    for i, (start, end, name) in enumerate(labels):
        if i >= len(page.rows) or i >= len(page.players):
            problems.append(f"{name}: no row or no player")
            continue
        row = page.rows[i]
        if not re.search(r"\d+\.\d{3} s .*\d+\.\d{3} s .*[-+]\d+\.\d dB .*-?\d+\.\d LUFS", row):
            problems.append(f"{name}: row without its figures: {row!r}")
        decoded, seconds = page.players[i]
        # The take as written: at 44100 Hz, its length the label's within a millisecond.
        if decoded != "yes" or abs(seconds - (end - start)) > 0.002:
            problems.append(f"{name}: player {decoded or 'not decoded'}, {seconds} s for "
                            f"{end - start:.4f} s")
    expected = f"decoded {len(labels)} of {len(labels)}"
    if page.check.strip() != expected:
        problems.append(f"page says '{page.check.strip()}', not '{expected}'")
    for p in problems:
        print("check-cut-page:", p)
    if problems:
        return 1
    print(f"check-cut-page: {len(labels)} takes on the page where the label track puts them, "
          "each decoded")
    return 0


if __name__ == "__main__":
    sys.exit(main())
