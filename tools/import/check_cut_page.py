"""check_cut_page.py <label track> <dumped DOM> <import's report>: the page shows every take
of the label track as a cut on the waveform, where the track puts it, and a row with its
onset, length, gain and a player the browser decoded to the take's length; the report and
the track agree on the number of takes."""
import html.parser
import re
import sys


class Page(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.cuts, self.players, self.rows, self.check = [], [], [], ""
        self.waveform = False
        self._in_check = False
        self._row = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "rect" and a.get("class") == "cut":
            self.cuts.append((float(a["data-start"]), float(a["data-end"])))
        elif tag == "audio":
            self.players.append((a.get("data-decoded", ""), float(a.get("data-seconds", "0"))))
        elif tag == "path" and len(a.get("d", "")) > 1000:
            self.waveform = True
        elif tag == "p" and a.get("id") == "check":
            self._in_check = True
        elif tag == "tr" and a.get("class") == "take":
            self._row = []

    def handle_endtag(self, tag):
        if tag == "p":
            self._in_check = False
        elif tag == "tr" and self._row is not None:
            self.rows.append(" ".join(self._row))
            self._row = None

    def handle_data(self, data):
        if self._in_check:
            self.check += data
        if self._row is not None:
            self._row.append(data)


def main():
    labels_file, dom_file, report_file = sys.argv[1:4]
    labels = []
    for line in open(labels_file, encoding="utf-8"):
        start, end, name = line.rstrip("\n").split("\t")
        labels.append((float(start), float(end), name))
    page = Page()
    page.feed(open(dom_file, encoding="utf-8").read())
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
