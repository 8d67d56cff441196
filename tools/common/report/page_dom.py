#!/usr/bin/env python3
"""page_dom.py <chromium> <profile folder> <url> <dom file> [flag...]

Opens the page in headless Chromium, driven over its DevTools pipe, in real time (a
recording plays at its own pace, which --dump-dom with a virtual time budget does not
promise), waits until the page holds <pre id="page-check"> (at most 60 s) and writes the
page's DOM as it then stands into the dom file. Extra flags go to Chromium.
"""
import fcntl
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


def main(argv):
    if len(argv) < 5:
        print(__doc__)
        return 2
    browser, profile, url, dom_file = argv[1:5]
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
            "--user-data-dir=" + profile] + argv[5:] + ["about:blank"]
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
        end = time.monotonic() + 60
        while True:
            result = pipe.send("Runtime.evaluate", {
                "expression": "document.getElementById('page-check') ? "
                              "document.documentElement.outerHTML : ''",
                "returnByValue": True}, session)
            html = result.get("result", {}).get("value", "")
            if html or time.monotonic() > end:
                break
            time.sleep(0.2)
        with open(dom_file, "w", encoding="utf-8") as f:
            f.write(html)
        if not html:
            print("page_dom: the page's check did not finish in 60 s", file=sys.stderr)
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
