"""Two seats and the monitor of a class server in headless Chromium, driven
as pupils and a teacher would: keys typed into the seat pages, a reload in
the middle of a task. Run by tests/class_server_e2e_test.cpp with the
addresses the server printed; writes what it saw into OUT and exits 1 with
the reason on a failed check."""
import base64
import json
import sys
import time

from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

monitor_url, seat1_url, seat2_url, out = sys.argv[1:5]


def browser():
    options = webdriver.ChromeOptions()
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1000,800",
                     "--disable-dev-shm-usage"]:
        options.add_argument(argument)
    return webdriver.Chrome(options=options)


def wait_for(what, check, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    raise SystemExit("timed out waiting for " + what)


def frames(driver):
    return int(driver.find_element(By.TAG_NAME, "body").get_attribute("data-frames") or 0)


# Keys.RETURN is the main Enter key; WebDriver's Keys.ENTER is the keypad's,
# which never confirms an answer on the station.
def type_keys(driver, *keys):
    for key in keys:
        ActionChains(driver).send_keys(key).perform()
        time.sleep(0.05)


def tile(monitor, seat):
    element = monitor.find_element(By.CSS_SELECTOR, '.tile[data-seat="%d"]' % seat)
    return {name: element.get_attribute("data-" + name) or "" for name in ("state", "candidate", "mark")}


def canvas_png(driver, path):
    data = driver.execute_script("return document.getElementById('screen').toDataURL('image/png')")
    with open(path, "wb") as png:
        png.write(base64.b64decode(data.split(",", 1)[1]))


monitor, seat1, seat2 = browser(), browser(), browser()
try:
    monitor.get(monitor_url)
    seat1.get(seat1_url)
    seat2.get(seat2_url)
    for seat in (seat1, seat2):
        wait_for("the seat's screen", lambda: frames(seat) > 0)
    wait_for("the monitor's tiles", lambda: tile(monitor, 2)["state"] == "identifying")
    time.sleep(0.5)
    canvas_png(seat2, out + "/seat_prompt.png")

    # Seat 1: a candidate with a Russian name, a reload in the second task.
    type_keys(seat1, "7", Keys.RETURN, "Иванов", Keys.RETURN, Keys.ESCAPE)
    wait_for("seat 1 testing", lambda: tile(monitor, 1)["state"] == "testing")
    time.sleep(1.5)
    type_keys(seat1, Keys.RETURN)
    time.sleep(1.5)
    seat1.refresh()
    try:
        seat1.switch_to.alert.accept()
    except Exception:
        pass
    wait_for("seat 1's screen after the reload", lambda: frames(seat1) > 0)
    if tile(monitor, 1)["state"] != "testing":
        raise SystemExit("the reload ended the test: " + json.dumps(tile(monitor, 1)))
    type_keys(seat1, Keys.RETURN)

    # Seat 2 at the same time.
    type_keys(seat2, "8", Keys.RETURN, "Петрова", Keys.RETURN, Keys.ESCAPE)
    wait_for("seat 2 testing", lambda: tile(monitor, 2)["state"] == "testing")
    for _ in range(2):
        time.sleep(1.5)
        type_keys(seat2, Keys.RETURN)

    for number in (1, 2):
        wait_for("seat %d's results" % number, lambda: tile(monitor, number)["state"] == "results")
    # The tables land on the teacher's page too, from the results file.
    wait_for("the lesson's tables", lambda: monitor.find_element(By.ID, "lesson")
             .get_attribute("data-tables") == "2")
    names = [cell.text for cell in monitor.find_elements(By.CSS_SELECTOR, "#lesson td:nth-child(2)")]
    with open(out + "/monitor.json", "w") as seen:
        json.dump({"1": tile(monitor, 1), "2": tile(monitor, 2), "lesson": names}, seen,
                  ensure_ascii=False)
    monitor.save_screenshot(out + "/monitor.png")
    seat1.save_screenshot(out + "/seat1.png")
except BaseException:
    for name, driver in (("monitor", monitor), ("seat1", seat1), ("seat2", seat2)):
        driver.save_screenshot(out + "/failed-" + name + ".png")
    raise
finally:
    for driver in (monitor, seat1, seat2):
        driver.quit()
