#!/usr/bin/env python3
"""The host's pages in a real browser: Debian's chromium, headless, through chromedriver.

    tests/host/html_test.py path/to/sumgrid SCREENSHOT_DIR

Two recorded seeded games are received into a fresh host folder, one streamed at its pace
as --live streams it, the other whole, then sumgrid --html writes its pages. The table page must show what --scores shows, entry for entry; each replay must
play to the final screen of its recording (the checksum the page computes of the cells it
shows against the recording's end line); no request may leave the pages' folder. Screenshots
of a table and of a replay at its end go to SCREENSHOT_DIR.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

HERE = os.path.dirname(os.path.abspath(__file__))
RECORDINGS = os.path.join(HERE, "..", "recordings")
# Each recording, the player its key names (the name typed in it), and whether it is streamed
# live at the pace it was played.
GAMES = [("seeded.rec", "zeb", "zebra", True), ("grow_game_over.rec", "grw", "corpus", False)]


def receive(program, data, rec, player, live):
    """The recording to --receive as ssh would hand it over: whole, or line by line at the
    moments its keys were stamped, once the host said it was ready."""
    env = dict(os.environ, SUMGRID_PLAYER=player, SSH_ORIGINAL_COMMAND="live" if live else "submit")
    with open(os.path.join(RECORDINGS, rec), "rb") as f:
        lines = f.read().splitlines(keepends=True)
    p = subprocess.Popen([program, "--receive", "--dir", data], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         env=env)
    if live:
        if p.stdout.readline() != b"ready\n":
            raise Failure(f"--receive of {rec}: no ready")
        start = time.monotonic()
        for line in lines:
            m = re.match(rb"(?:key|mouse|idle|quit) (\d+) ", line)
            if m:
                time.sleep(max(0.0, start + int(m.group(1)) / 1000 - time.monotonic()))
            p.stdin.write(line)
            p.stdin.flush()
    else:
        p.stdin.write(b"".join(lines))
    p.stdin.close()
    out = p.stdout.read().decode()
    if p.wait(timeout=60) != 0:
        raise Failure(f"--receive {rec}: {p.returncode} {out!r}")


class Failure(Exception):
    pass


def browser(profile):
    options = Options()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    # Without the background networking flags chromium reaches for Google's hosts at start.
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=1100,900",
                 f"--user-data-dir={profile}"):
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # chromium will not start as root with it
    return webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)


def requests_stay_in(driver, root):
    urls = driver.execute_script(
        "return performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'))"
        ".map(function (e) { return e.name; })")
    outside = [u for u in urls if not u.startswith("file://" + root + "/")]
    if outside:
        raise Failure(f"requests outside {root}: {outside}")


def scores_rows(program, data, seed):
    out = subprocess.run([program, "--dir", data, "--scores", "--seed", seed], capture_output=True, text=True,
                         timeout=60).stdout
    return [line.split() for line in out.splitlines() if re.match(r"\s+\d+\s", line)]


def wait_for(what, test, timeout=60):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if test():
            return
        time.sleep(0.05)
    raise Failure(f"timed out waiting for {what}")


def screens_of(path):
    """The checksum of every screen the game showed before an input, and of the one it ended on."""
    with open(path) as f:
        text = f.read()
    return (re.findall(r"^(?:key|mouse|idle|quit) .* ([0-9a-f]{8})$", text, re.M)
            + [re.search(r"^end .* screen ([0-9a-f]{8})$", text, re.M).group(1)])


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    program, shots = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(shots, exist_ok=True)
    work = tempfile.mkdtemp(prefix="sumgrid-html-")
    data, pages = os.path.join(work, "table"), os.path.join(work, "www")
    os.mkdir(data)
    driver = None
    try:
        for rec, player, _, live in GAMES:
            receive(program, data, rec, player, live)
        r = subprocess.run([program, "--dir", data, "--html", pages], capture_output=True, text=True, timeout=120)
        if r.returncode != 0:
            raise Failure(f"--html: {r.returncode} {r.stderr!r}")
        driver = browser(os.path.join(work, "profile"))
        driver.get("file://" + pages + "/index.html")
        labels = [a.text for a in driver.find_elements(By.CSS_SELECTOR, "ul.tables a")]
        if labels != ["SEED corpus", "SEED zebra"]:
            raise Failure(f"index lists {labels}")
        requests_stay_in(driver, pages)
        for _, player, seed, live in GAMES:
            driver.get("file://" + pages + "/index.html")
            driver.find_element(By.LINK_TEXT, f"SEED {seed}").click()
            rows = [[td.text for td in tr.find_elements(By.TAG_NAME, "td")][:6]
                    for tr in driver.find_elements(By.CSS_SELECTOR, "table.scores tr") if tr.find_elements(By.TAG_NAME, "td")]
            want = scores_rows(program, data, seed)
            if rows != want or [r[-1] for r in rows] != ["live" if live else "sent"]:
                raise Failure(f"the page of {seed} shows {rows}, --scores {want}")
            requests_stay_in(driver, pages)
            driver.save_screenshot(os.path.join(shots, f"table-{seed}.png"))
            link = driver.find_element(By.LINK_TEXT, "replay").get_attribute("href")
            driver.get(link + "#speed=20")
            wait_for(f"the replay of {seed} to end",
                     lambda: driver.find_element(By.TAG_NAME, "body").get_attribute("data-done") == "1")
            body = driver.find_element(By.TAG_NAME, "body")
            shown = body.get_attribute("data-screens").split(",")
            kept = [n for n in os.listdir(os.path.join(data, "seeds", seed)) if n.endswith(".rec")]
            want = screens_of(os.path.join(data, "seeds", seed, kept[0]))
            if shown != want or body.get_attribute("data-screen") != want[-1]:
                raise Failure(f"the replay of {seed} shows the screens {shown}, its recording {want}")
            requests_stay_in(driver, pages)
            driver.save_screenshot(os.path.join(shots, f"replay-{seed}-end.png"))
            # Pictures of two moments: the board in play, and the table of results two inputs
            # before the end.
            for name, at in (("play", 10), ("table", len(want) - 3)):
                driver.get(link + f"#at={at}")
                driver.refresh()  # a new hash alone does not load the page again
                wait_for("the frame", lambda: driver.find_element(By.TAG_NAME, "body").get_attribute("data-at") == str(at))
                driver.save_screenshot(os.path.join(shots, f"replay-{seed}-{name}.png"))
            print(f"ok - {seed}: the table as --scores shows it, the replay through its {len(want)} screens")
        print(f"screenshots in {shots}")
        return 0
    except Failure as e:
        print(f"not ok - {e}")
        return 1
    finally:
        if driver:
            driver.quit()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
