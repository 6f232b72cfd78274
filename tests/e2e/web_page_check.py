#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks a standings page in a real browser: headless Chromium, driven through its DevTools
protocol on a pipe (the standard library only). The page is compared with the plain bulletin
written beside it and with its JSON:

  web_page_check.py board|league PAGE JSON BULLETIN SHOT_PREFIX

- it renders with no console message of level error, no exception and no dialog (a name
  that ran as script would open one), and fetches nothing but itself;
- it holds no script element and no element with an event-handler attribute;
- the standings table has one row per bulletin row, in the bulletin's order, with the same
  name (as text), games, wins, win rate and points;
- the chart holds one bar per leader (the first ten rows), widths in the points' order;
- at 390 and at 1280 pixels wide the page does not scroll sideways (its scrollWidth is its
  width, the window's less a vertical scroll bar); a screenshot of each is saved as SHOT_PREFIX-390.png and SHOT_PREFIX-1280.png;
- the JSON holds the same players with numbers as numbers.
Prints each fault and exits 1 when there is one.
"""
import base64
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

LEADERS = 10
WIDTHS = (390, 1280)
TIMEOUT_S = 60

# What the page shows, read in the browser: the table's cells as text, the chart's bars and
# what could run or scroll.
FACTS = r"""
(() => {
  const rows = [...document.querySelectorAll('#standings tbody tr')].map(
      tr => [...tr.children].map(td => td.textContent));
  const handlers = [...document.querySelectorAll('*')].filter(
      e => [...e.attributes].some(a => a.name.toLowerCase().startsWith('on'))).length;
  return JSON.stringify({
    rows,
    names_are_text: [...document.querySelectorAll('#standings tbody td.name')].every(
        td => td.children.length === 0),
    bars: [...document.querySelectorAll('#leaders rect.bar')].map(
        r => r.getBoundingClientRect().width),
    chart_text: (document.querySelector('#leaders desc') || {}).textContent || '',
    scripts: document.querySelectorAll('script').length,
    handlers,
    scroll_width: document.documentElement.scrollWidth,
    client_width: document.documentElement.clientWidth,
    boards: [...document.querySelectorAll('#boards tbody tr')].length,
  });
})()
"""


class Browser:
    """Chromium with --remote-debugging-pipe: commands on its fd 3, answers on its fd 4."""

    def __init__(self, program):
        self.profile = tempfile.mkdtemp(prefix="zvchromium")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--remote-debugging-pipe",
                 "--user-data-dir=" + self.profile]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")

        def child_fds():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.process = subprocess.Popen([program] + flags + ["about:blank"], pass_fds=(3, 4),
                                        preexec_fn=child_fds, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def close(self):
        try:
            self.call("Browser.close")
        except (OSError, RuntimeError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError("the browser did not answer in time")
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if ready:
                chunk = os.read(self.from_browser, 1 << 16)
                if not chunk:
                    raise RuntimeError("the browser closed its pipe")
                self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + TIMEOUT_S
        while True:
            answer = self._read_message(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            self.events.append(answer)

    def wait_event(self, method, session):
        deadline = time.monotonic() + TIMEOUT_S
        for i, event in enumerate(self.events):
            if event.get("method") == method and event.get("sessionId") == session:
                return self.events.pop(i)
        while True:
            event = self._read_message(deadline)
            if event.get("method") == method and event.get("sessionId") == session:
                return event
            self.events.append(event)
            # A dialog (a name run as script) holds the page until it is answered.
            if event.get("method") == "Page.javascriptDialogOpening":
                self.call("Page.handleJavaScriptDialog", {"accept": True}, event.get("sessionId"))


def bulletin_rows(path, league):
    """The rows of a plain bulletin: (name, games, wins, percent, points), in its order."""
    rows = []
    with open(path, "rb") as f:
        lines = f.read().decode("cp437").split("\r\n")
    header = next(i for i, line in enumerate(lines) if "Percent" in line and "Points" in line)
    for line in lines[header + 1:]:
        if not line.strip() or "No Winners yet" in line:
            continue
        # name, [board], games, wins, percent, points in their columns
        name = line[:24].rstrip()
        board = line[25:47].rstrip() if league else None
        games, wins, percent, points = (line[47:] if league else line[24:]).split()
        rows.append({"name": name, "board": board, "games": int(games), "wins": int(wins),
                     "win_rate": percent.rstrip("%"), "points": int(points)})
    return rows


def check_json(path, expected, league, faults):
    with open(path, "rb") as f:
        data = json.loads(f.read().decode("utf-8"))
    if not isinstance(data.get("generated"), str) or "T" not in data["generated"]:
        faults.append(f"JSON: no ISO 8601 'generated': {data.get('generated')!r}")
    if not isinstance(data.get("league" if league else "board"), str):
        faults.append("JSON: no name of the " + ("league" if league else "board"))
    players = data.get("players", [])
    if len(players) != len(expected):
        faults.append(f"JSON: {len(players)} players, the bulletin {len(expected)}")
    for got, want in zip(players, expected):
        for key in ("games", "wins", "points"):
            if type(got.get(key)) is not int or got[key] != want[key]:
                faults.append(f"JSON {want['name']!r}: {key} {got.get(key)!r}, not {want[key]}")
        if not isinstance(got.get("win_rate"), (int, float)) or \
                f"{got['win_rate']:.1f}" != want["win_rate"]:
            faults.append(f"JSON {want['name']!r}: win_rate {got.get('win_rate')!r}")
        if got.get("name", "").rstrip()[:24] != want["name"]:
            faults.append(f"JSON: name {got.get('name')!r}, not {want['name']!r}")
        if league and got.get("board", "")[:22].rstrip() != want["board"]:
            faults.append(f"JSON {want['name']!r}: board {got.get('board')!r}")


def check_page(browser, page, expected, league, shots, faults):
    target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.call("Target.attachToTarget",
                           {"targetId": target, "flatten": True})["sessionId"]
    for domain in ("Page", "Runtime", "Log", "Network"):
        browser.call(domain + ".enable", session=session)
    url = "file://" + os.path.abspath(page)
    for width in WIDTHS:
        browser.call("Emulation.setDeviceMetricsOverride",
                     {"width": width, "height": 900, "deviceScaleFactor": 1,
                      "mobile": width < 600}, session)
        browser.call("Page.navigate", {"url": url}, session)
        browser.wait_event("Page.loadEventFired", session)
        facts = json.loads(browser.call("Runtime.evaluate", {"expression": FACTS,
                                                             "returnByValue": True},
                                        session)["result"]["value"])
        shot = browser.call("Page.captureScreenshot", {"format": "png",
                                                       "captureBeyondViewport": True}, session)
        with open(f"{shots}-{width}.png", "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        where = f"at {width} px"
        # The page's width is the window's less a vertical scroll bar, when one is shown.
        if facts["scroll_width"] != facts["client_width"] or \
                not width - 20 <= facts["client_width"] <= width:
            faults.append(f"{where}: scrollWidth {facts['scroll_width']}, "
                          f"clientWidth {facts['client_width']}")
        if facts["scripts"] or facts["handlers"]:
            faults.append(f"{where}: {facts['scripts']} script(s), "
                          f"{facts['handlers']} event handler(s)")
        if not facts["names_are_text"]:
            faults.append(f"{where}: a name cell holds elements")
        rows = facts["rows"]
        if len(rows) != len(expected):
            faults.append(f"{where}: {len(rows)} rows, the bulletin {len(expected)}")
        for row, want in zip(rows, expected):
            # rank, player, [board], games, wins, win rate, points, last played
            figures = row[3:] if league else row[2:]
            got = {"name": row[1][:24].rstrip(), "board": row[2][:22].rstrip() if league else None,
                   "games": int(figures[0]), "wins": int(figures[1]),
                   "win_rate": figures[2].rstrip("%"), "points": int(figures[3])}
            for key, value in want.items():
                if value is not None and got.get(key) != value:
                    faults.append(f"{where}: row {want['name']!r}: {key} {got.get(key)!r}, "
                                  f"not {value!r}")
        bars = facts["bars"]
        if len(bars) != min(LEADERS, len(expected)):
            faults.append(f"{where}: {len(bars)} bars for {min(LEADERS, len(expected))} leaders")
        if bars != sorted(bars, reverse=True):
            faults.append(f"{where}: the bars are not in the points' order: {bars}")
        for want in expected[:LEADERS]:
            if want["name"] not in facts["chart_text"]:
                faults.append(f"{where}: the chart's text leaves out {want['name']!r}")
        if league and facts["boards"] == 0:
            faults.append(f"{where}: no board listed")
    for event in browser.events:
        method = event.get("method")
        params = event.get("params", {})
        if method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
            faults.append(f"console: {params['entry'].get('text')}")
        elif method == "Runtime.consoleAPICalled" and params.get("type") == "error":
            faults.append(f"console.error: {params.get('args')}")
        elif method == "Runtime.exceptionThrown":
            faults.append(f"exception: {params.get('exceptionDetails')}")
        elif method == "Page.javascriptDialogOpening":
            faults.append(f"a dialog opened: {params.get('message')!r}")
        elif method == "Network.requestWillBeSent" and params["request"]["url"] != url:
            faults.append(f"fetched {params['request']['url']}")


def main():
    kind, page, json_path, bulletin, shots = sys.argv[1:6]
    league = kind == "league"
    program = shutil.which("chromium")
    if not program:
        print("chromium is not installed (scripts/install-deps.sh installs it)")
        return 1
    faults = []
    expected = bulletin_rows(bulletin, league)
    if not expected:
        faults.append("the bulletin lists no player")
    check_json(json_path, expected, league, faults)
    browser = Browser(program)
    try:
        check_page(browser, page, expected, league, shots, faults)
    finally:
        browser.close()
    for fault in faults:
        print(fault)
    print(f"{len(expected)} rows checked, {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
