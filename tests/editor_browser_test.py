#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""kvaltool edit in headless Chromium, driven through WebDriver as a teacher
would use it: real clicks, drags and keys on the page, then the saved folder
checked with kvaltool and the station itself.

    editor_browser_test.py --kvaltool BIN --kvalitor BIN CASE [--screenshots DIR]

CASE is one of the functions named in CASES below; exit status 0 when it
passes.
"""

import argparse
import base64
import http.client
import json
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
import zlib

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

WAIT_S = 60  # bounded, and generous for a loaded machine


def png_bytes(width, height, pixel):
    """An RGB PNG whose pixel (x, y) is pixel(x, y) -> (r, g, b)."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def outside_palette_picture(width=200, height=120):
    """Pure yellow, an orange gradient and an antialiased-looking grey edge:
    none of them an adapter colour."""
    def pixel(x, y):
        if y < height // 3:
            return (255, 255, 0)
        if y < 2 * height // 3:
            return (255, min(255, 100 + x // 2), 0)
        return (128 + x % 7, 128 + x % 7, 140)
    return png_bytes(width, height, pixel)


class Editor:
    """kvaltool edit on a folder, and a browser on its address."""

    def __init__(self, args, folder, extra=(), env=None):
        self.args = args
        self.folder = folder
        self.process = subprocess.Popen(
            [args.kvaltool, "edit", folder, "--no-browser", *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            env={**os.environ, "LANG": "C.UTF-8", "LC_ALL": "", **(env or {})})
        line = self.process.stdout.readline()
        found = re.search(r"http://\S+", line)
        if not found:
            self.process.kill()
            raise AssertionError(line + self.process.communicate()[1])
        self.address = found.group(0)
        self.origin = self.address.split("/?", 1)[0]
        self.profile = tempfile.mkdtemp(prefix="kv-chromium-")
        options = webdriver.ChromeOptions()
        for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1400,1000",
                         "--disable-dev-shm-usage", f"--user-data-dir={self.profile}", "--lang=en-US"]:
            options.add_argument(argument)
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        self.driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                                       options=options)
        self.driver.set_script_timeout(WAIT_S)
        self.driver.get(self.address)
        self.wait_for(lambda d: d.execute_script("return document.querySelectorAll('#tasks li').length") > 0)

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.process.send_signal(signal.SIGTERM)
            _, errors = self.process.communicate(timeout=WAIT_S)
            shutil.rmtree(self.profile, ignore_errors=True)
        # SIGTERM ends the editor as Ctrl-C does: at once, and well.
        expect(self.process.returncode == 0, f"kvaltool edit ended with {self.process.returncode}: {errors}")

    def wait_for(self, condition, what="the page"):
        return WebDriverWait(self.driver, WAIT_S, poll_frequency=0.05).until(condition, what)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def settled(self):
        """Waits until the shown picture is that of the task as it stands."""
        self.wait_for(lambda d: d.execute_script("return document.getElementById('picture').dataset.fresh") == "1",
                      "the task's picture")

    def screen_rect(self):
        return self.js("const r = document.getElementById('overlay').getBoundingClientRect();"
                       "return [r.left, r.top, r.width, r.height];")

    def client_point(self, x, y, screen_height):
        """The viewport point that the page maps to screen pixel (x, y)."""
        left, top, width, height = self.screen_rect()
        return (math.floor(left + (x + 0.3) * width / 640), math.floor(top + (y + 0.3) * height / screen_height))

    def screen_pixel(self, point, screen_height):
        """Screen pixel of a viewport point, as the page rounds it."""
        left, top, width, height = self.screen_rect()
        return (math.floor((point[0] - left) * 640 / width + 0.5),
                math.floor((point[1] - top) * screen_height / height + 0.5))

    def drag(self, start, end):
        """A mouse drag between two viewport points, in steps."""
        actions = ActionChains(self.driver, duration=20)
        pointer = actions.w3c_actions.pointer_action
        pointer.move_to_location(*start)
        pointer.pointer_down()
        for step in range(1, 6):
            pointer.move_to_location(start[0] + (end[0] - start[0]) * step // 5,
                                     start[1] + (end[1] - start[1]) * step // 5)
        pointer.pointer_up()
        actions.perform()

    def click_at(self, point):
        actions = ActionChains(self.driver, duration=20)
        actions.w3c_actions.pointer_action.move_to_location(*point)
        actions.w3c_actions.pointer_action.click()
        actions.perform()

    def t(self, english):
        """The page's word for an English text, in the editor's language."""
        return self.js("return window.editorState.words[arguments[0]] || arguments[0];", english)

    def model(self):
        return self.js("return JSON.parse(JSON.stringify(window.editorState.model));")

    def status(self):
        return self.driver.find_element(By.ID, "status").text

    def save(self):
        before = self.status()
        self.driver.find_element(By.ID, "save").click()
        self.wait_for(lambda d: self.status() != before and self.status() != "", "the save")
        return self.status()

    def session_cookie(self):
        return "; ".join(f"{c['name']}={c['value']}" for c in self.driver.get_cookies())


def run(argv, cwd=None, check=True, env=None):
    result = subprocess.run(argv, cwd=cwd, capture_output=True, text=True,
                            env={**os.environ, "LANG": "C.UTF-8", "LC_ALL": "", **(env or {})},
                            timeout=WAIT_S * 2)
    if check and result.returncode != 0:
        raise AssertionError(f"{argv}: exit {result.returncode}\n{result.stdout}{result.stderr}")
    return result


def expect(condition, what):
    if not condition:
        raise AssertionError(what)


def shot(editor, args, name):
    if args.screenshots:
        editor.driver.save_screenshot(os.path.join(args.screenshots, name))


def main_flow(args, root):
    """A new folder: a picture in colours outside the palette, three regions
    dragged, the second marked correct, a Russian text line, saved; the
    library checks, shows the regions where they were dragged, draws as the
    page showed it, and the station takes the second region as correct."""
    folder = os.path.join(root, "station")
    picture = os.path.join(root, "circuit.png")
    with open(picture, "wb") as out:
        out.write(outside_palette_picture())
    # A Russian teacher's editor: the page speaks the catalogue's language.
    editor = Editor(args, folder, ["--new"], env={"LANG": "ru_RU.UTF-8"})
    try:
        d = editor.driver
        editor.settled()
        expect(d.find_element(By.ID, "save").text == "Сохранить", d.find_element(By.ID, "save").text)
        d.find_element(By.ID, "picture-file").send_keys(picture)
        editor.wait_for(lambda _: len(editor.model()["tasks"][0]["images"]) == 1, "the picture")
        editor.settled()
        shot(editor, args, "editor-picture.png")
        image = editor.model()["tasks"][0]["images"][0]
        expect(image["file"].startswith("images/picture-"), image)
        # Moved by dragging with the Pictures tool, and drawn again there.
        first_picture = editor.js("return document.getElementById('picture').src;")
        d.find_element(By.CSS_SELECTOR, "input[name=tool][value=picture]").click()
        a, b = editor.client_point(50, 50, 350), editor.client_point(70, 60, 350)
        editor.drag(a, b)
        (ax, ay), (bx, by) = editor.screen_pixel(a, 350), editor.screen_pixel(b, 350)
        image = editor.model()["tasks"][0]["images"][0]
        expect((image["x"], image["y"]) == (bx - ax, by - ay), f"the picture is at {image}")
        editor.settled()
        expect(editor.js("return document.getElementById('picture').src;") != first_picture,
               "the moved picture is not drawn again")
        d.find_element(By.CSS_SELECTOR, "input[name=tool][value=region]").click()

        # Three regions dragged on the picture.
        drags = [((40, 200), (190, 260)), ((240, 200), (390, 260)), ((440, 200), (590, 260))]
        expected = []
        for start, end in drags:
            a = editor.client_point(*start, 350)
            b = editor.client_point(*end, 350)
            editor.drag(a, b)
            p, q = editor.screen_pixel(a, 350), editor.screen_pixel(b, 350)
            expected.append({"x": p[0], "y": p[1], "width": q[0] - p[0], "height": q[1] - p[1]})
        regions = [{k: r[k] for k in ("x", "y", "width", "height")} for r in editor.model()["tasks"][0]["regions"]]
        expect(regions == expected, f"regions {regions}, dragged {expected}")

        # Undo after a drag gives back the coordinates before it, redo the drag.
        before = editor.model()["tasks"][0]["regions"][2]
        middle = editor.client_point(500, 230, 350)
        editor.drag(middle, (middle[0] + 30, middle[1] + 15))
        moved = editor.model()["tasks"][0]["regions"][2]
        expect(moved["x"] != before["x"] and moved["y"] != before["y"], f"not moved: {moved}")
        ActionChains(d).key_down(Keys.CONTROL).send_keys("z").key_up(Keys.CONTROL).perform()
        expect(editor.model()["tasks"][0]["regions"][2] == before, "undo did not restore the region")
        ActionChains(d).key_down(Keys.CONTROL).key_down(Keys.SHIFT).send_keys("z").key_up(Keys.SHIFT).key_up(Keys.CONTROL).perform()
        expect(editor.model()["tasks"][0]["regions"][2] == moved, "redo did not move it again")
        ActionChains(d).key_down(Keys.CONTROL).send_keys("z").key_up(Keys.CONTROL).perform()

        # The second region chosen with a click and marked with the key C;
        # an arrow key moves it a pixel, Shift+arrow eight.
        editor.click_at(editor.client_point(300, 230, 350))
        ActionChains(d).send_keys("c").perform()
        expect(editor.model()["tasks"][0]["correct"] == 1, "the second region is not correct")
        ActionChains(d).send_keys(Keys.ARROW_RIGHT).perform()
        ActionChains(d).key_down(Keys.SHIFT).send_keys(Keys.ARROW_LEFT).key_up(Keys.SHIFT).perform()
        expected[1]["x"] -= 7
        expect(editor.model()["tasks"][0]["regions"][1]["x"] == expected[1]["x"], "the arrow keys did not move it")

        # A Russian text line: the text tool, a click where it stands, typing.
        d.find_element(By.CSS_SELECTOR, "input[name=tool][value=text]").click()
        editor.click_at(editor.client_point(40, 40, 350))
        field = editor.wait_for(lambda _: d.find_element(By.CSS_SELECTOR, "#texts li:last-child input.text"))
        field.click()
        field.send_keys("Найдите лампу €")
        note = d.find_element(By.CSS_SELECTOR, "#texts li:last-child .note").text
        expect("€" in note, f"the character without a code page 866 byte is not named: {note!r}")
        editor.settled()
        faults = d.find_element(By.ID, "faults").text
        expect("€" in faults and "866" in faults, f"the live check does not name it: {faults!r}")
        expect(d.find_element(By.CSS_SELECTOR, "#tasks li .fault-mark").text == "⚠", "the task is not marked")
        field.send_keys(Keys.BACKSPACE, Keys.BACKSPACE)
        editor.settled()
        expect(editor.t("No faults: the task builds.") in d.find_element(By.ID, "faults").text,
               d.find_element(By.ID, "faults").text)
        d.find_element(By.CSS_SELECTOR, "input[name=tool][value=region]").click()
        editor.click_at(editor.client_point(300, 230, 350))
        shot(editor, args, "editor-task.png")

        # The page shows the picture at 4:3 with crisp pixels, and it is the
        # station's own drawing of the task.
        left, top, width, height = editor.screen_rect()
        expect(abs(width / height - 4 / 3) < 0.01, f"{width} x {height} is not 4:3")
        rendering = editor.js("return getComputedStyle(document.getElementById('picture')).imageRendering;")
        expect(rendering == "pixelated", rendering)
        shown = editor.js("return document.getElementById('picture').src;")
        status = editor.save()
        expect(editor.t("Saved and built") in status, status)
        shot(editor, args, "editor-saved.png")
    finally:
        editor.close()

    library = os.path.join(folder, "kval_lib.tsk")
    run([args.kvaltool, "check", library])
    info = run([args.kvaltool, "info", library]).stdout
    for k, r in enumerate(expected):
        line = f"region {k}: {r['width']} x {r['height']} at ({r['x']}, {r['y']})" + (", correct" if k == 1 else "")
        expect(line + "\n" in info, f"{line!r} not in\n{info}")
    expect("Найдите лампу" in info, info)
    with open(os.path.join(root, "shown.png"), "wb") as out:
        out.write(base64.b64decode(shown.split(",", 1)[1]))
    run([args.kvaltool, "render", library, "-o", os.path.join(root, "render"), "--task", "0"])
    compared = run(["compare", "-metric", "AE", os.path.join(root, "shown.png"),
                    os.path.join(root, "render", "task000.png"), "null:"], check=False)
    expect(compared.returncode == 0 and compared.stderr.strip() == "0",
           f"the page's picture differs from kvaltool render: {compared.stderr}")

    # The station: one task a sitting, the frame moved on k times, then Enter.
    with open(os.path.join(folder, "KVALCONF"), "wb") as out:
        out.write(b"LibName\tkval_lib.tsk\r\nManyTask\t1\r\nPersons\tstudents.nam\r\n"
                  b"Output\tkvaler.res\r\nShow-Yes\t2\r\n")
    open(os.path.join(folder, "students.nam"), "wb").close()
    for moves in range(3):
        # A candidate of their own each time: the persons list remembers them.
        name = ["Петров", "Иванов", "Сидоров"][moves]
        keys = [f"text {7 + moves}", "key Enter", f"text {name}", "key Enter", "key Space", "wait 0.5"]
        keys += ["key Space"] * moves + ["key Enter", "key Esc"]
        script = os.path.join(root, f"keys{moves}.txt")
        with open(script, "w") as out:
            out.write("\n".join(keys) + "\n")
        run([args.kvalitor, f"--keys={script}"], cwd=folder)
    table = run([args.kvaltool, "results", os.path.join(folder, "kvaler.res"), "--csv"]).stdout
    answers = sorted(line.split(",")[8] for line in table.splitlines()[1:])
    # The frame starts where it starts and meets each region once; only the
    # second (region 1) counts as correct.
    expect(answers == ["0", "2", "correct"], f"answers {answers}\n{table}")


def security(args, root):
    """The palette's colour choice; the token, the folder's bounds and the
    size of an upload."""
    folder = os.path.join(root, "station")
    editor = Editor(args, folder, ["--new"])
    try:
        # Colours chosen for indexes 1 and 2 (the browser's own colour dialog
        # cannot be driven, so its input is set): one near an adapter colour
        # stays as chosen, one far from all becomes the nearest adapter value.
        for index, colour in [(1, "#0000b0"), (2, "#808080")]:
            editor.js("const input = document.querySelector(`#palette input[data-index='${arguments[0]}']`);"
                      "input.value = arguments[1]; input.dispatchEvent(new Event('change'));", index, colour)
        palette = editor.model()["tasks"][0]["palette"]
        expect(palette[1] == "#0000B0" and palette[2].isdigit(), f"palette {palette}")
        editor.settled()
        shown = editor.js("return window.editorState.views[0].colours;")
        expect(shown[1] == "#0000AA" and shown[2] in ("#555555", "#AAAAAA"), f"shown {shown}")

        # Without the session: 403, for the page and the API alike.
        for path in ["/", "/api/manifest", "/api/picture"]:
            try:
                urllib.request.urlopen(editor.origin + path, timeout=WAIT_S)
                raise AssertionError(f"{path} answered without a session")
            except urllib.error.HTTPError as error:
                expect(error.code == 403, f"{path}: {error.code}")
        # The address's token is spent by the browser.
        try:
            urllib.request.urlopen(editor.address, timeout=WAIT_S)
            raise AssertionError("the one-time token opened twice")
        except urllib.error.HTTPError as error:
            expect(error.code == 403, str(error.code))

        cookie = editor.session_cookie()
        listing_before = sorted(os.listdir(root))

        def post(path, body, type_="image/png"):
            request = urllib.request.Request(editor.origin + path, data=body, method="POST",
                                             headers={"Cookie": cookie, "Content-Type": type_,
                                                      "Content-Disposition": 'attachment; filename="../../x.png"'})
            try:
                with urllib.request.urlopen(request, timeout=WAIT_S) as response:
                    return response.status, response.read().decode()
            except urllib.error.HTTPError as error:
                return error.code, error.read().decode()

        code, body = post("/api/picture?name=../../x&file=../../x.png", png_bytes(4, 4, lambda x, y: (0, 0, 170)))
        expect(code == 200 and json.loads(body)["file"].startswith("images/picture-"), body)
        expect(sorted(os.listdir(root)) == listing_before, f"{os.listdir(root)} after an upload named ../../x")
        expect(not any(name.startswith("x") for name in os.listdir(os.path.join(folder, "images"))), "x in images/")

        code, body = post("/api/picture", b"GIF89a" + b"\0" * 100)
        expect(code == 400 and "no PNG or JPEG" in body, f"{code} {body}")
        code, body = post("/api/picture", b"\x89PNG\r\n\x1a\n" + b"\0" * 100)
        expect(code == 400, f"a damaged PNG: {code} {body}")
        # 30 MiB: refused with a message by the server as soon as it reads
        # the length, and by the page before it sends anything.
        connection = http.client.HTTPConnection(editor.origin.split("//", 1)[1], timeout=WAIT_S)
        connection.putrequest("POST", "/api/picture")
        connection.putheader("Cookie", cookie)
        connection.putheader("Content-Type", "image/png")
        connection.putheader("Content-Length", str(30 << 20))
        connection.endheaders()
        response = connection.getresponse()
        refusal = response.read().decode()
        connection.close()
        expect(response.status == 413 and "large" in refusal.lower(), f"{response.status} {refusal}")
        big = os.path.join(root, "big.png")
        with open(big, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + b"\0" * (30 << 20))
        editor.driver.find_element(By.ID, "picture-file").send_keys(big)
        editor.wait_for(lambda _: "20 MiB" in editor.status(), "the message on a large picture")
        expect(sorted(os.listdir(root)) == sorted(listing_before + ["big.png"]), os.listdir(root))

        # A request that is not understood: a clear error, and the server stays up.
        code, body = post("/api/save", b"{not json", "application/json")
        expect(code == 400 and "JSON" in body, f"{code} {body}")
        code, body = post("/api/task", json.dumps({"format": 2, "task": {"regions": "many"}}).encode(),
                          "application/json")
        expect(code == 400 and "regions" in body, f"{code} {body}")
        request = urllib.request.Request(editor.origin + "/api/manifest", headers={"Cookie": cookie})
        with urllib.request.urlopen(request, timeout=WAIT_S) as response:
            expect(response.status == 200, "the server is down after bad requests")
    finally:
        editor.close()


def two_tabs(args, root):
    """Two tabs saving in turn: the second is asked before it writes over
    the first's save; a change on disk is noticed the same way."""
    folder = os.path.join(root, "station")
    editor = Editor(args, folder, ["--new"])
    try:
        d = editor.driver
        first = d.current_window_handle
        d.switch_to.new_window("tab")
        d.get(editor.origin + "/")
        editor.wait_for(lambda _: d.execute_script("return document.querySelectorAll('#tasks li').length") > 0)
        second = d.current_window_handle

        d.switch_to.window(first)
        d.find_element(By.ID, "task-add").click()
        expect("Saved" in editor.save(), editor.status())

        d.switch_to.window(second)
        d.find_element(By.ID, "task-duplicate").click()
        d.find_element(By.ID, "save").click()
        alert = editor.wait_for(EC.alert_is_present(), "the conflict question")
        expect("another tab" in alert.text, alert.text)
        alert.dismiss()
        with open(os.path.join(folder, "tasks.toml")) as manifest:
            expect(manifest.read().count("[[task]]") == 2, "the first tab's save was written over")

        d.find_element(By.ID, "save").click()
        alert = editor.wait_for(EC.alert_is_present(), "the conflict question")
        alert.accept()
        editor.wait_for(lambda _: "Saved" in editor.status(), "the save after the question")
        with open(os.path.join(folder, "tasks.toml")) as manifest:
            text = manifest.read()
        expect(text.count("[[task]]") == 2, "the second tab's manifest was not saved")
        with open(os.path.join(folder, "tasks.toml.bak")) as backup:
            expect(backup.read().count("[[task]]") == 2, "no tasks.toml.bak of the previous manifest")

        # A change by hand on disk.
        with open(os.path.join(folder, "tasks.toml"), "a") as manifest:
            manifest.write("\n# edited by hand\n")
        d.find_element(By.ID, "task-add").click()
        d.find_element(By.ID, "save").click()
        alert = editor.wait_for(EC.alert_is_present(), "the question on a change on disk")
        expect("changed on disk" in alert.text, alert.text)
        alert.dismiss()
    finally:
        editor.close()


def library_and_results(args, root):
    """A built library opened with --library; tasks reordered with keys and
    deleted; with results beside it the save asks first and keeps the
    previous library as NAME-DIGEST.tsk, which still reads as before."""
    station = os.path.join(root, "station")
    run([args.kvaltool, "init", station])
    run([args.kvaltool, "build", "tasks.toml", "-o", "kval_lib.tsk"], cwd=station)
    with open(os.path.join(station, "kval_lib.tsk"), "rb") as library:
        before = library.read()
    folder = os.path.join(root, "edited")
    editor = Editor(args, folder, ["--library", os.path.join(station, "kval_lib.tsk")])
    try:
        d = editor.driver
        expect(len(editor.model()["tasks"]) == 3, "the library's three tasks")
        original = editor.model()["tasks"]
        # Task 0 moved down twice with Alt+Down in the list, then back once
        # with the Up button; the list follows.
        d.find_element(By.CSS_SELECTOR, "#tasks li[data-task='0']").click()
        ActionChains(d).key_down(Keys.ALT).send_keys(Keys.ARROW_DOWN).key_up(Keys.ALT).perform()
        ActionChains(d).key_down(Keys.ALT).send_keys(Keys.ARROW_DOWN).key_up(Keys.ALT).perform()
        expect(editor.model()["tasks"] == [original[1], original[2], original[0]], "Alt+Down did not move the task")
        d.find_element(By.ID, "task-up").click()
        expect(editor.model()["tasks"] == [original[1], original[0], original[2]], "Up did not move the task")
        expect(editor.js("return window.editorState.selected;") == 1, "the moved task is not chosen")
        # Dragged in the list: the browser's own drag events (WebDriver's
        # pointer cannot start an HTML drag in Chromium) from the last task
        # onto the first, and back with Alt+Up twice.
        editor.js("""
            const items = document.querySelectorAll('#tasks li');
            const data = new DataTransfer();
            items[2].dispatchEvent(new DragEvent('dragstart', {bubbles: true, dataTransfer: data}));
            items[0].dispatchEvent(new DragEvent('dragover', {bubbles: true, cancelable: true, dataTransfer: data}));
            items[0].dispatchEvent(new DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: data}));""")
        expect(editor.model()["tasks"] == [original[2], original[1], original[0]],
               "the drag in the list did not move the task")
        for _ in range(2):
            ActionChains(d).key_down(Keys.ALT).send_keys(Keys.ARROW_DOWN).key_up(Keys.ALT).perform()
        expect(editor.model()["tasks"] == [original[1], original[0], original[2]], "Alt+Down after the drag")
        d.find_element(By.CSS_SELECTOR, "#tasks li[data-task='1']").click()
        d.find_element(By.ID, "task-delete").click()
        expect(editor.model()["tasks"] == [original[1], original[2]], "Delete")

        # A picture dropped on the task in an extracted manifest (no
        # format = 2) comes with colours = "nearest", so any colours build.
        d.find_element(By.CSS_SELECTOR, "#tasks li[data-task='0']").click()
        editor.js("""
            const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
            const data = new DataTransfer();
            data.items.add(new File([bytes], 'photo.png', {type: 'image/png'}));
            document.getElementById('screen').dispatchEvent(
                new DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: data}));""",
                  base64.b64encode(outside_palette_picture(60, 40)).decode())
        editor.wait_for(lambda _: len(editor.model()["tasks"][0]["images"]) == len(original[1]["images"]) + 1,
                        "the dropped picture")
        dropped = editor.model()["tasks"][0]["images"][-1]
        expect(dropped["colours"] == "nearest" and dropped["file"].startswith("images/picture-"), dropped)
        editor.settled()
        expect("Saved and built" in editor.save(), editor.status())
    finally:
        editor.close()
    run([args.kvaltool, "check", os.path.join(folder, "kval_lib.tsk")])
    expect(not [n for n in os.listdir(folder) if n.startswith("kval_lib-")], "a library kept without results")

    # The same folder with results beside its library.
    with open(os.path.join(folder, "kvaler.res"), "wb") as results:
        results.write(b"results of an earlier lesson")
    with open(os.path.join(folder, "kval_lib.tsk"), "rb") as library:
        built = library.read()
    editor = Editor(args, folder)
    try:
        d = editor.driver
        d.find_element(By.ID, "task-delete").click()
        d.find_element(By.ID, "save").click()
        alert = editor.wait_for(EC.alert_is_present(), "the question about results")
        expect("Results files exist" in alert.text, alert.text)
        alert.accept()
        editor.wait_for(lambda _: "kept as" in editor.status(), "the note of the kept library")
        kept = [n for n in os.listdir(folder) if n.startswith("kval_lib-") and n.endswith(".tsk")]
        expect(len(kept) == 1 and kept[0] in editor.status(), f"{kept} {editor.status()}")
    finally:
        editor.close()
    with open(os.path.join(folder, kept[0]), "rb") as library:
        expect(library.read() == built, "the kept library is not the previous one")
    info = run([args.kvaltool, "info", os.path.join(folder, "kval_lib.tsk")]).stdout
    expect(": 1 task," in info, info)
    expect(before != built, "the first save changed nothing")


def stations_in(folder):
    """The ids of the stations whose current folder is `folder` (not the
    short-lived helpers a station or a sanitizer may start there)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/cwd") != folder:
                    continue
                with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                    if b"--display=window" in cmdline.read():
                        found.append(int(entry))
            except OSError:
                pass
    return found


def try_task(args, root):
    """Try starts the station in its window on a folder of its own with the
    chosen task; nothing of the real folder is written, and the temporary
    folder goes when the station ends."""
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    display = ":" + xvfb.stdout.readline().strip()
    folder = os.path.join(root, "station")
    editor = Editor(args, folder, ["--new"], env={"DISPLAY": display, "WAYLAND_DISPLAY": ""})
    station = []
    try:
        d = editor.driver
        editor.settled()
        d.find_element(By.ID, "try").click()
        editor.wait_for(lambda _: "correct them before trying" in editor.status(), "the refusal of a faulty task")
        editor.drag(editor.client_point(100, 100, 350), editor.client_point(300, 200, 350))
        editor.settled()
        listing = sorted(os.listdir(folder))
        d.find_element(By.ID, "try").click()
        editor.wait_for(lambda _: "station is started" in editor.status(), "the station's start")
        trial = editor.js("return window.editorState.trial;")
        expect(trial.startswith(tempfile.gettempdir()) and os.path.isfile(os.path.join(trial, "kval_lib.tsk")), trial)
        with open(os.path.join(trial, "KVALCONF"), "rb") as config:
            expect(b"ManyTask\t1\r\n" in config.read(), "the trial's configuration")
        station = editor.wait_for(lambda _: stations_in(trial), "the station in its window in the trial folder")
        time.sleep(1)
        expect(all(os.path.exists(f"/proc/{pid}") for pid in station), "the station ended by itself")
        # By its class: a station in a UTF-8 locale names its window in UTF-8,
        # which xdotool's --name does not read.
        editor.wait_for(lambda _: run(["xdotool", "search", "--classname", "^kvalitor$"], check=False,
                                      env={"DISPLAY": display}).stdout.strip(), "the station's window")
        expect(sorted(os.listdir(folder)) == listing, f"the real folder changed: {os.listdir(folder)}")
        for pid in station:
            os.kill(pid, signal.SIGTERM)
        editor.wait_for(lambda _: not os.path.exists(trial), "the trial folder to go")
        station = []
    finally:
        for pid in station:
            os.kill(pid, signal.SIGTERM)
        editor.close()
        xvfb.terminate()
        xvfb.wait(timeout=WAIT_S)


CASES = {"main_flow": main_flow, "security": security, "two_tabs": two_tabs, "try_task": try_task,
         "library_and_results": library_and_results}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kvaltool", required=True)
    parser.add_argument("--kvalitor", required=True)
    parser.add_argument("--screenshots")
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix="kv-editor-")
    try:
        CASES[args.case](args, root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print(f"{args.case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
