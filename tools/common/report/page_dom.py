#!/usr/bin/env python3
"""page_dom.py <chromium> <profile folder> <url> <dom file> [option or flag...]

Opens the page in headless Chromium, driven over its DevTools pipe, in real time (a
recording plays at its own pace, which --dump-dom with a virtual time budget does not
promise), waits until the page holds <pre id="page-check"> (at most 60 s) and writes the
page's DOM as it then stands into the dom file. Options: --until=<script> waits for the
script's value to be true instead, --wait=<seconds> for longer. Other flags go to Chromium.

Imported, it reads a dumped DOM into a tree of elements for the checks to query (read_dom).
"""
import fcntl
import html.parser
import json
import os
import subprocess
import sys
import time


class Pipe:
    def __init__(self, to_browser, from_browser):
        self.out, self.inp, self.next_id, self.buffer = to_browser, from_browser, 0, b""

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.out, json.dumps(message).encode() + b"\0")
        return self.reply(self.next_id)

    def reply(self, wanted, deadline=30):
        end = time.monotonic() + deadline
        while time.monotonic() < end:
            while b"\0" in self.buffer:
                raw, self.buffer = self.buffer.split(b"\0", 1)
                message = json.loads(raw)
                if message.get("id") == wanted:
                    if "error" in message:
                        raise RuntimeError(message["error"])
                    return message.get("result", {})
            chunk = os.read(self.inp, 1 << 16)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += chunk
        raise RuntimeError("no reply from the browser")


# Elements that have no end tag.
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
        "track", "wbr"}


class Element:
    """An element of a dumped DOM: its tag, attributes, and what it holds in order (text
    runs and elements)."""

    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent, self.content = tag, attrs, parent, []

    def get(self, name, default=None):
        return self.attrs.get(name, default)

    def has_class(self, name):
        return name in (self.attrs.get("class") or "").split()

    def iter(self, tag=None):
        """Every element within, in document order; those of one tag if given."""
        for item in self.content:
            if isinstance(item, Element):
                if tag is None or item.tag == tag:
                    yield item
                yield from item.iter(tag)

    def by_id(self, id_):
        return next((e for e in self.iter() if e.attrs.get("id") == id_), None)

    def texts(self):
        """The text runs within, in order, as the parser met them."""
        for item in self.content:
            if isinstance(item, Element):
                yield from item.texts()
            else:
                yield item

    def text(self, sep=""):
        return sep.join(self.texts())

    def ancestor(self, tag):
        up = self.parent
        while up is not None and up.tag != tag:
            up = up.parent
        return up


class _Builder(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.root = self.open = Element("#document", {}, None)

    def handle_starttag(self, tag, attrs):
        element = Element(tag, dict(attrs), self.open)
        self.open.content.append(element)
        if tag not in VOID:
            self.open = element

    def handle_startendtag(self, tag, attrs):
        self.open.content.append(Element(tag, dict(attrs), self.open))

    def handle_endtag(self, tag):
        # Up to the open element of this tag; an end tag that closes nothing is dropped.
        up = self.open
        while up is not None and up.tag != tag:
            up = up.parent
        if up is not None and up.parent is not None:
            self.open = up.parent

    def handle_data(self, data):
        self.open.content.append(data)


def read_dom(path):
    """The dumped DOM in the file as a tree: the document's root element."""
    builder = _Builder()
    with open(path, encoding="utf-8") as f:
        builder.feed(f.read())
    builder.close()
    return builder.root


def main(argv):
    if len(argv) < 5:
        print(__doc__)
        return 2
    browser, profile, url, dom_file = argv[1:5]
    until, wait, flags = "document.getElementById('page-check')", 60.0, []
    for arg in argv[5:]:
        if arg.startswith("--until="):
            until = arg[len("--until="):]
        elif arg.startswith("--wait="):
            wait = float(arg[len("--wait="):])
        else:
            flags.append(arg)
    # Chromium reads commands from its fd 3 and writes replies to its fd 4; the pipes are
    # kept above those numbers here, and put there in the child only.
    def high(fd):
        moved = fcntl.fcntl(fd, fcntl.F_DUPFD, 10)
        os.close(fd)
        return moved

    to_browser_r, to_browser_w = (high(fd) for fd in os.pipe())
    from_browser_r, from_browser_w = (high(fd) for fd in os.pipe())

    def child_fds():
        os.dup2(to_browser_r, 3)
        os.dup2(from_browser_w, 4)
    args = [browser, "--headless", "--disable-gpu", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--autoplay-policy=no-user-gesture-required", "--remote-debugging-pipe",
            "--user-data-dir=" + profile] + flags + ["about:blank"]
    log = open(os.path.join(profile, "chromium.log"), "wb")
    proc = subprocess.Popen(args, preexec_fn=child_fds, close_fds=False,
                            stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    os.close(to_browser_r)
    os.close(from_browser_w)
    pipe = Pipe(to_browser_w, from_browser_r)
    try:
        target = pipe.send("Target.createTarget", {"url": url})["targetId"]
        session = pipe.send("Target.attachToTarget",
                            {"targetId": target, "flatten": True})["sessionId"]
        end = time.monotonic() + wait
        while True:
            result = pipe.send("Runtime.evaluate", {
                "expression": f"({until}) ? document.documentElement.outerHTML : ''",
                "returnByValue": True}, session)
            html = result.get("result", {}).get("value", "")
            if html or time.monotonic() > end:
                break
            time.sleep(0.2)
        with open(dom_file, "w", encoding="utf-8") as f:
            f.write(html)
        if not html:
            print(f"page_dom: the page's check did not finish in {wait:g} s", file=sys.stderr)
            return 1
        return 0
    finally:
        try:
            pipe.send("Browser.close")
        except RuntimeError:
            pass
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
