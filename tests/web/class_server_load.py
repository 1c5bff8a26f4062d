"""A whole class at once over WebSockets: every seat of a class server sits
a test by script; then, in a second round, some seat processes are killed
in the middle of their tasks. Run by tests/class_server_e2e_test.cpp:
  class_server_load.py MONITOR_URL SEATS_FILE KILL_COUNT
where SEATS_FILE holds one seat address a line. Prints one JSON line of what
it saw; exits 1 with the reason on a failed check. Every wait is bounded."""
import asyncio
import json
import os
import random
import signal
import sys
import time
from urllib.parse import urlparse, parse_qs

import websockets

monitor_url, seats_file, kill_count = sys.argv[1], sys.argv[2], int(sys.argv[3])
seat_urls = [line.strip() for line in open(seats_file) if line.strip()]
origin = urlparse(monitor_url)
host = origin.netloc


def socket_of(url, path):
    token = parse_qs(urlparse(url).query)["token"][0]
    return "ws://" + host + path, {"Authorization": "Bearer " + token}


statuses = {}


async def follow_monitor():
    url, headers = socket_of(monitor_url, "/monitor/socket?screens=no")
    async with websockets.connect(url, extra_headers=headers, max_size=None) as monitor:
        async for message in monitor:
            if isinstance(message, str):
                data = json.loads(message)
                if "status" in data and "seat" in data:
                    statuses[data["seat"]] = data["status"]
                for seat in data.get("seats", []):
                    statuses[seat["seat"]] = seat.get("status", {})


async def until(what, check, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if check():
            return
        await asyncio.sleep(0.05)
    raise SystemExit("timed out waiting for " + what)


def key(name, code, held=""):
    return "k\t%s\t%s\t%s" % (name, code, held)


ENTER = key("Enter", "Enter")
ESC = key("Escape", "Escape")


async def sit(number, url, round_number):
    path = urlparse(url).path + "socket"
    socket_url, headers = socket_of(url, path)
    async with websockets.connect(socket_url, extra_headers=headers, max_size=None) as seat:
        drain = asyncio.create_task(drain_messages(seat))
        await until("seat %d at the prompt" % number,
                    lambda: statuses.get(number, {}).get("state") == "identifying", 60)
        for digit in str(1000 * round_number + number):
            await seat.send(key(digit, "Digit" + digit))
        await seat.send(ENTER)
        for letter in "Seat%d" % number:
            await seat.send(key(letter, "Key" + letter.upper() if letter.isalpha() else "Digit" + letter))
        await seat.send(ENTER)
        await seat.send(ESC)
        for task in (1, 2):
            await until("seat %d at task %d" % (number, task),
                        lambda: statuses.get(number, {}).get("task") == task, 90)
            # The task's title stays a second (ShowTime), and keys typed
            # before the task shows are dropped, as a candidate learns.
            await asyncio.sleep(1.5)
            await seat.send(ENTER)
        await until("seat %d's results" % number,
                    lambda: statuses.get(number, {}).get("state") == "results", 90)
        # The next candidate's turn: the table is written by then.
        await seat.send(key(" ", "Space"))
        await until("seat %d ready again" % number,
                    lambda: statuses.get(number, {}).get("state") == "identifying", 60)
        drain.cancel()


async def drain_messages(seat):
    try:
        async for _ in seat:
            pass
    except websockets.ConnectionClosed:
        pass


def parent_of(pid):
    return int(open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()[1])


def seat_pids(server):
    """The seat processes of this server (other servers may run beside it)."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            arguments = open("/proc/%s/cmdline" % entry, "rb").read().split(b"\0")
            if b"--display=seat" in arguments and parent_of(int(entry)) == server:
                pids.append(int(entry))
        except (OSError, IndexError, ValueError):
            continue
    return pids


async def main():
    watcher = asyncio.create_task(follow_monitor())
    started = time.time()
    await until("every seat at the prompt",
                lambda: all(statuses.get(n, {}).get("state") == "identifying"
                            for n in range(1, len(seat_urls) + 1)), 120)
    ready = time.time() - started
    # Round 1: everybody at once.
    await asyncio.gather(*(sit(n, url, 1) for n, url in enumerate(seat_urls, 1)))
    first_round = time.time() - started - ready
    # Round 2: some seats' processes are killed in the middle of a task
    # while the others sit theirs.
    random.seed(7)
    victims = set(random.sample(range(1, len(seat_urls) + 1), kill_count))

    async def sit_and_die(number, url):
        path = urlparse(url).path + "socket"
        socket_url, headers = socket_of(url, path)
        async with websockets.connect(socket_url, extra_headers=headers, max_size=None) as seat:
            drain = asyncio.create_task(drain_messages(seat))
            for digit in str(2000 + number):
                await seat.send(key(digit, "Digit" + digit))
            await seat.send(ENTER)
            await seat.send(key("X", "KeyX", "s"))
            await seat.send(ENTER)
            await seat.send(ESC)
            await until("seat %d at a task" % number,
                        lambda: statuses.get(number, {}).get("state") == "testing", 60)
            pid = statuses[number]["pid"]
            os.kill(pid, signal.SIGKILL)
            await until("seat %d started again" % number,
                        lambda: statuses.get(number, {}).get("state") == "identifying"
                        and statuses[number].get("pid") != pid, 60)
            drain.cancel()

    await asyncio.gather(*((sit_and_die if n in victims else sit)(n, url, *([] if n in victims else [2]))
                           for n, url in enumerate(seat_urls, 1)))
    watcher.cancel()
    server = parent_of(statuses[1]["pid"])
    print(json.dumps({"seats": len(seat_urls), "killed": sorted(victims),
                      "seat_processes": len(seat_pids(server)),
                      "ready_seconds": round(ready, 2), "first_round_seconds": round(first_round, 2)}))


asyncio.run(main())
