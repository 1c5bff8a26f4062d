"""Figures of the class server (kvalitor --display=web):
  bench/class_server.py BUILD [SEATS]
CPU of the server and its seats with every seat idle at the number prompt
and a browser connection each; memory per seat; key to screen change
through the server; one seat's CPU and the bytes a browser gets while the
answer frame runs. Each figure beside its goal."""
import asyncio
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from urllib.parse import urlparse, parse_qs

import websockets
from websockets.legacy.client import WebSocketClientProtocol


class CountingProtocol(WebSocketClientProtocol):
    """Counts the bytes as they arrive on the wire, compressed or not."""
    wire_bytes = 0

    def data_received(self, data):
        self.wire_bytes += len(data)
        super().data_received(data)

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
seats = int(sys.argv[2]) if len(sys.argv) > 2 else 100
ticks = os.sysconf("SC_CLK_TCK")


def report(name, figure, goal):
    print("%-44s %s   (goal: %s)" % (name, figure, goal), flush=True)


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        try:
            fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / ticks


def pss_mib(pid):
    for line in open("/proc/%d/smaps_rollup" % pid):
        if line.startswith("Pss:"):
            return int(line.split()[1]) / 1024
    return 0.0


def seat_pids(server):
    children = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stat = open("/proc/%s/stat" % entry).read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(stat[1]) == server:
                children.append(int(entry))
    return children


def key(name, code, held=""):
    return "k\t%s\t%s\t%s" % (name, code, held)


async def main():
    folder = tempfile.mkdtemp(prefix="kvbench-class-")
    try:
        shutil.copy(os.path.join(build, "examples", "kval_lib.tsk"), folder)
        with open(os.path.join(folder, "kvalconf"), "wb") as config:
            for line in ["LibName\tkval_lib.tsk", "ManyTask\t3", "Mark3\t1", "Mark4\t2", "Mark5\t3",
                         "TotalTime\t3600", "TaskTime\t600", "ShowTime\t1", "Persons\t",
                         "Output\tresults.res", "Show-Yes\t1"]:
                config.write(line.encode() + b"\r\n")
        log = open(os.path.join(folder, "server.log"), "w")
        server = subprocess.Popen([os.path.join(build, "host", "kvalitor"), "--display=web",
                                   "--listen=127.0.0.1:0", "--seats=%d" % seats, "kvalconf"],
                                  cwd=folder, stdout=log, stderr=subprocess.STDOUT)
        addresses = []
        for _ in range(200):
            time.sleep(0.05)
            addresses = [line.split()[2] for line in open(log.name) if line.startswith("seat ")]
            if len(addresses) == seats:
                break
        host = urlparse(addresses[0]).netloc
        sockets = []
        for address in addresses:
            token = parse_qs(urlparse(address).query)["token"][0]
            sockets.append(await websockets.connect(
                "ws://" + host + urlparse(address).path + "socket",
                extra_headers={"Authorization": "Bearer " + token}, max_size=None,
                create_protocol=CountingProtocol))
        received = [0] * seats
        arrivals = [asyncio.Event() for _ in range(seats)]

        async def drain(number):
            async for message in sockets[number]:
                if isinstance(message, bytes):
                    received[number] += len(message)
                    arrivals[number].set()

        drains = [asyncio.create_task(drain(n)) for n in range(seats)]
        await asyncio.sleep(3)
        pids = [server.pid] + seat_pids(server.pid)

        # Idle: every seat at the number prompt with a connection.
        before = cpu_seconds(pids)
        await asyncio.sleep(10)
        idle = (cpu_seconds(pids) - before) / 10 * 100
        report("class server, %d idle seats, CPU" % seats, "%.2f %% of a core in all" % idle, "< 2 %")
        per_seat = [pss_mib(pid) for pid in pids[1:]]
        report("class server, memory per seat (PSS)", "%.1f MiB (largest %.1f)" %
               (statistics.mean(per_seat), max(per_seat)), "< 8 MiB")

        # Key to screen: a digit typed at the prompt until its echo arrives.
        latencies = []
        for round_number in range(20):
            for message in (key("5", "Digit5"), key("Backspace", "Backspace")):
                arrivals[0].clear()
                start = time.perf_counter()
                await sockets[0].send(message)
                await asyncio.wait_for(arrivals[0].wait(), 5)
                latencies.append((time.perf_counter() - start) * 1000)
        report("class server, key to screen change", "median %.2f ms, largest %.2f ms" %
               (statistics.median(latencies), max(latencies)), "< 5 ms")

        # One seat in a task, the answer frame running, its browser attached.
        seat = sockets[1]
        for message in [key("7", "Digit7"), key("Enter", "Enter"), key("B", "KeyB", "s"),
                        key("Enter", "Enter"), key("Escape", "Escape")]:
            await seat.send(message)
        await asyncio.sleep(3)
        seat_pid = seat_pids(server.pid)
        seat_pid = sorted(seat_pid)[1] if len(seat_pid) > 1 else server.pid
        bytes_before, cpu_before = seat.wire_bytes, cpu_seconds([seat_pid])
        await asyncio.sleep(5)
        rate = (seat.wire_bytes - bytes_before) / 5
        animating = (cpu_seconds([seat_pid]) - cpu_before) / 5 * 100
        report("class server, a seat animating, CPU", "%.2f %% of a core" % animating, "< 0.5 %")
        report("class server, a seat animating, bytes sent", "%.1f KB/s" % (rate / 1000), "< 20 KB/s")

        for task in drains:
            task.cancel()
        for socket in sockets:
            await socket.close()
        server.terminate()
        server.wait(30)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


asyncio.run(main())
