#!/usr/bin/env python3
"""The browser build in headless Chromium against a real tessary-server (browser.sh starts it).

    browser.py http://127.0.0.1:PORT BUILD_DIR WORK_DIR DESKTOP_REPLAY

The page is read through the canvas's own pixels (getImageData), the files through the page's
storage (the module's FS), the results through /api/scores. Prints the figures: what /play costs
to fetch, when the title's first frame shows, each playing frame's work and the browser's CPU.
"""
import gzip
import json
import os
import statistics
import subprocess
import sys
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

base, build, work, desktopreplay = sys.argv[1:5]
folders = ["/home/web_user/.local/share/tessary", "/home/web_user/.config/tessary"]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def get(path, headers=None):
    request = urllib.request.Request(base + path, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.status, dict(answer.headers), answer.read()
    except urllib.error.HTTPError as error:
        return error.code, dict(error.headers), error.read()


def scores():
    return json.loads(get("/api/scores")[2])["scores"]


def waitfor(what, seconds, test):
    until = time.time() + seconds
    while time.time() < until:
        value = test()
        if value:
            return value
        time.sleep(0.1)
    return test()


def chromium():
    options = webdriver.ChromeOptions()
    for a in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--user-data-dir=" + work + "/chromium",
              "--window-size=1280,720"]:
        options.add_argument(a)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def viewport(driver, width, height):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})


def hold(driver, key, seconds=0.12):
    ActionChains(driver).key_down(key).pause(seconds).key_up(key).perform()


def started(driver):
    return driver.execute_script("return window.tessary && window.tessaryFigures.firstFrame > 0")


def pixels(driver, x, y, w, h):
    """The canvas's pixels in the rectangle as a list of (r, g, b)."""
    data = driver.execute_script(
        "const c = document.getElementById('screen').getContext('2d');"
        "return Array.from(c.getImageData(arguments[0], arguments[1], arguments[2], arguments[3]).data);",
        x, y, w, h)
    return [tuple(data[i:i + 3]) for i in range(0, len(data), 4)]


def canvassize(driver):
    return driver.execute_script("const c = document.getElementById('screen'); return [c.width, c.height];")


def piececolumn(driver):
    """The well's column (1..10, inside the grey walls) holding most coloured pixels in the top third
    of the well: where the falling piece is while the well is empty below it."""
    width, height = canvassize(driver)
    cell = height // 25
    best, column = 0, -1
    for c in range(1, 11):
        bright = sum(1 for p in pixels(driver, c * cell, 0, cell, height // 3) if max(p) - min(p) > 60)
        if bright > best:
            best, column = bright, c
    return column


def renderercpu(driver):
    """Clock ticks used so far by the renderer and GPU processes of the browser this driver started."""
    parents, commands, used = {}, {}, {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                commands[int(pid)] = f.read().decode(errors="replace")
        except OSError:
            continue
        parents[int(pid)] = int(fields[1])
        used[int(pid)] = int(fields[11]) + int(fields[12])
    mine = {driver.service.process.pid}
    for _ in range(6):
        mine |= {pid for pid, parent in parents.items() if parent in mine}
    return sum(used[pid] for pid in mine
               if pid in commands and ("--type=renderer" in commands[pid] or "--type=gpu-process" in commands[pid]))


# ---- What the server answers ----

status, headers, page = get("/play")
check(status == 200 and headers.get("Content-Type", "").startswith("text/html"), "/play is a page")
policy = headers.get("Content-Security-Policy", "")
check("'wasm-unsafe-eval'" in policy and "script-src 'self'" in policy and "unsafe-inline" not in policy
      and "http" not in policy, "/play's policy allows its own script and WebAssembly, nothing else: " + policy)
transfer = len(gzip.compress(page))
for name, kind in [("tessary.wasm", "application/wasm"), ("tessary.js", "text/javascript"),
                   ("play.js", "text/javascript"), ("play.css", "text/css")]:
    start = page.find(("/play/" + name + "?v=").encode())
    check(start >= 0, "the page names " + name + " with its hash")
    address = page[start:page.find(b'"', start)].decode()
    status, plain, body = get(address)
    status, zipped, packed = get(address, {"Accept-Encoding": "gzip, deflate, br"})
    check(plain.get("Content-Type", "").startswith(kind) and zipped.get("Content-Encoding") == "gzip"
          and gzip.decompress(packed) == body and "Content-Encoding" not in plain,
          name + " is " + kind + ", gzipped only for a browser that takes it")
    check("immutable" in zipped.get("Cache-Control", ""), name + " named by its hash is kept for good")
    status, _, _ = get(address, {"If-None-Match": zipped.get("ETag", "")})
    check(status == 304, name + " held already is not sent again")
    transfer += len(packed)
status, _, _ = get("/play/tessary.wasm")
check(status == 200, "a file asked for without its hash is served all the same")
check(get("/play/../scores.sqlite")[0] == 404 and get("/play/nothing.js")[0] == 404, "nothing else is served at /play/")
check(b'href="/play"' in get("/")[2], "the leaderboard links to /play")
print("figure: /play transfers %.0f KB compressed (page, script, style, wasm)" % (transfer / 1024), flush=True)
check(transfer <= 1.5 * 1024 * 1024, "/play transfers at most 1.5 MB")

driver = chromium()
try:
    # ---- A phone-sized window ----
    viewport(driver, 400, 700)
    driver.get(base + "/play")
    time.sleep(1.5)
    check(driver.execute_script("return !document.getElementById('small').hidden && !window.tessary"),
          "a phone-sized window says the game needs a keyboard or a pad, and starts nothing")

    # ---- A game in the page ----
    viewport(driver, 1280, 720)
    driver.get(base + "/play")
    check(waitfor("the title", 20, lambda: started(driver)), "the title screen is drawn")
    first = driver.execute_script("return window.tessaryFigures.firstFrame")
    print("figure: the title's first frame %.0f ms after navigation" % first, flush=True)
    time.sleep(1.0)
    width, height = canvassize(driver)
    check((width, height) == (1280, 720), "the game is laid out for the window: %dx%d" % (width, height))
    table = pixels(driver, width // 2, height // 6, width // 2, height // 2)
    blue = sum(1 for r, g, b in table if b > 100 and r < 80)
    check(blue > len(table) // 20, "the title's table is there (its score bars)")
    gems = pixels(driver, width // 2, height - height // 12, width // 2, height // 12)
    colours = {(r // 64, g // 64, b // 64) for r, g, b in gems if max(r, g, b) > 120}
    check(len(colours) >= 5, "the gem preview is there (%d colours)" % len(colours))

    audio = "return window.tessary.audioContext ? window.tessary.audioContext.state : 'none'"
    silent = driver.execute_script(audio)
    hold(driver, Keys.SPACE)
    time.sleep(1.0)
    check(silent == "suspended" and driver.execute_script(audio) == "running",
          "sound starts with the first key press (%s, then %s)" % (silent, driver.execute_script(audio)))
    column = piececolumn(driver)
    hold(driver, Keys.ARROW_LEFT, 0.05)
    time.sleep(0.3)
    moved = piececolumn(driver)
    check(column >= 1 and moved == column - 1, "Left moves the piece a column (%d to %d)" % (column, moved))
    cell = height // 25
    # The three rows above the floor, where the piece lands.
    below = pixels(driver, cell, height - 4 * cell, 10 * cell, 3 * cell)
    # The piece falls fast while Enter is held.
    ActionChains(driver).key_down(Keys.ENTER).perform()
    changed = waitfor("the landing", 4, lambda: sum(1 for a, b in zip(below, pixels(
        driver, cell, height - 4 * cell, 10 * cell, 3 * cell)) if a != b) > 2 * cell * cell)
    ActionChains(driver).key_up(Keys.ENTER).perform()
    landed = pixels(driver, cell, height - 4 * cell, 10 * cell, 3 * cell)
    changed = sum(1 for a, b in zip(below, landed) if a != b)
    check(changed > cell * cell, "Enter held drops the piece to the bottom (%d pixels changed)" % changed)

    # A scripted game, its frames timed and the browser's CPU counted.
    driver.execute_script("window.tessaryFigures.frames = []")
    cpu0, t0 = renderercpu(driver), time.time()
    for key in [Keys.ARROW_LEFT, Keys.ARROW_RIGHT, Keys.ARROW_UP, Keys.ARROW_RIGHT, Keys.ARROW_DOWN] * 3:
        hold(driver, key, 0.08)
        hold(driver, Keys.ENTER, 0.1)
        time.sleep(0.45)
    cpu1, t1 = renderercpu(driver), time.time()
    frames = driver.execute_script("return window.tessaryFigures.frames")
    if check(len(frames) > 100, "frames were timed while playing (%d)" % len(frames)):
        frames.sort()
        print("figure: a playing frame's work at %dx%d: median %.2f ms, 95th percentile %.2f ms, max %.2f ms"
              % (width, height, statistics.median(frames), frames[int(0.95 * len(frames))], frames[-1]), flush=True)
    print("figure: the browser's renderer and GPU processes used %.0f%% of a core while playing"
          % (100.0 * (cpu1 - cpu0) / os.sysconf("SC_CLK_TCK") / (t1 - t0)), flush=True)

    hold(driver, "q", 0.3)
    time.sleep(4.0)  # the game-over banner
    ActionChains(driver).send_keys("Browser").perform()
    hold(driver, Keys.ENTER, 0.15)
    row = waitfor("the upload", 20, lambda: [s for s in scores() if s["name"] == "Browser"])
    check(bool(row), "the game's result reached the server")
    row = waitfor("the replay", 30, lambda: [s for s in scores() if s["name"] == "Browser" and s["verified"]])
    check(bool(row), "the browser sent its replay and the server verified it")

    # ---- The player's files after a reload ----
    def files():
        """Every file in the game's per-user folders, by path, as bytes."""
        return {k: bytes(v) for k, v in driver.execute_script("""
            const FS = window.tessary.FS, found = {};
            function walk(folder) {
                for (const name of FS.readdir(folder)) {
                    if (name === '.' || name === '..') continue;
                    const path = folder + '/' + name;
                    if (FS.isDir(FS.stat(path).mode)) walk(path);
                    else found[path] = Array.from(FS.readFile(path));
                }
            }
            arguments[0].forEach(walk);
            return found;""", folders).items()}
    kept = files()
    names = sorted(p.rsplit("/", 2)[-2] + "/" + p.rsplit("/", 1)[-1] for p in kept)
    check(any(p.endswith("/hiscores.dat") for p in kept) and any(p.endswith("/settings.ini") for p in kept)
          and any(p.endswith(".replay") for p in kept), "the game wrote its table, settings and replay: %s" % names)
    synced = driver.execute_script("return window.tessarySynced || 0")
    waitfor("a sync", 5, lambda: driver.execute_script("return window.tessarySynced || 0") > synced + 1)
    driver.get(base + "/play")
    check(waitfor("the title", 20, lambda: started(driver)), "the page comes back after a reload")
    time.sleep(0.5)
    back = files()
    check(all(back.get(p) == b for p, b in kept.items()), "the table, settings and replays survive the reload byte for byte")

    # ---- A desktop game watched in the browser ----
    helper = subprocess.run([build + "/e2e_browser", base, desktopreplay, "Desktop"], cwd=work,
                            capture_output=True, text=True, timeout=60)
    check(helper.returncode == 0, "the desktop replay was uploaded: " + helper.stderr.strip())
    expected = int(helper.stdout.strip() or 0)
    row = waitfor("the desktop replay", 60, lambda: [s for s in scores() if s["name"] == "Desktop" and s["verified"]])
    if check(bool(row), "the desktop replay verified on the server"):
        board = get("/")[2].decode()
        check(('href="/watch/%d"' % row[0]["id"]) in board, "the row's mark opens /watch/%d" % row[0]["id"])
        driver.get(base + "/watch/%d" % row[0]["id"])
        check(waitfor("the replay", 20, lambda: started(driver)), "/watch shows the replay")
        text = driver.execute_script("return document.getElementById('row').textContent")
        check("Desktop" in text and str(expected) in text, "the row's name and score are beside it: " + text)
        # Space held plays four times faster; the end card shows no new frames, and a Space still
        # held keeps the replay from ending (it must not reach the screen after it).
        ActionChains(driver).key_down(Keys.SPACE).perform()
        shown = -1
        for _ in range(240):
            time.sleep(1.0)
            now = driver.execute_script("return window.tessary.presented")
            if now == shown:
                break
            shown = now
        ActionChains(driver).key_up(Keys.SPACE).perform()
        watched = waitfor("the end", 20, lambda: driver.execute_script("return window.tessary.watchedScore") is not None)
        score = driver.execute_script("return window.tessary.watchedScore")
        check(watched and score == expected, "the browser plays the desktop's game to its score (%s, %d)" % (score, expected))
        check(get("/watch/999999")[0] == 404, "/watch of no verified row is 404")

    driver.find_element(By.ID, "fullscreen").click()
    full = waitfor("full screen", 5, lambda: driver.execute_script("return !!document.fullscreenElement"))
    check(full, "the button asks for the browser's full screen")
    if full:
        ActionChains(driver).key_down(Keys.F11).key_up(Keys.F11).perform()
        check(waitfor("a window", 5, lambda: driver.execute_script("return !document.fullscreenElement")),
              "F11 leaves it")

    errors = [e["message"] for e in driver.get_log("browser")
              if e["level"] == "SEVERE" and "favicon" not in e["message"]]
    check(not errors, "the page logged no errors: %s" % errors)
finally:
    driver.quit()

sys.exit(1 if failures else 0)
