#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Draws the pictures of the example task library into images/.

Every picture uses only the sixteen colours of the station's default
palette, so kvaltool build maps each pixel onto a task colour exactly.
Run it again after changing a picture; the PNG files are committed, so the
build itself does not need Python.
"""

import math
import os
import struct
import zlib

BLACK = (0x00, 0x00, 0x00)
BLUE = (0x00, 0x00, 0xAA)
GREEN = (0x00, 0xAA, 0x00)
CYAN = (0x00, 0xAA, 0xAA)
RED = (0xAA, 0x00, 0x00)
MAGENTA = (0xAA, 0x00, 0xAA)
BROWN = (0xAA, 0x55, 0x00)
LIGHTGRAY = (0xAA, 0xAA, 0xAA)
DARKGRAY = (0x55, 0x55, 0x55)
LIGHTBLUE = (0x55, 0x55, 0xFF)
LIGHTGREEN = (0x55, 0xFF, 0x55)
LIGHTCYAN = (0x55, 0xFF, 0xFF)
LIGHTRED = (0xFF, 0x55, 0x55)
YELLOW = (0xFF, 0xFF, 0x55)
WHITE = (0xFF, 0xFF, 0xFF)

HERE = os.path.dirname(os.path.abspath(__file__))


class Canvas:
    def __init__(self, width, height, background=BLACK):
        self.width = width
        self.height = height
        self.pixels = [[background] * width for _ in range(height)]

    def plot(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def fill(self, left, top, right, bottom, colour):
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                self.plot(x, y, colour)

    def frame(self, left, top, right, bottom, colour, thickness=1):
        for t in range(thickness):
            for x in range(left + t, right - t + 1):
                self.plot(x, top + t, colour)
                self.plot(x, bottom - t, colour)
            for y in range(top + t, bottom - t + 1):
                self.plot(left + t, y, colour)
                self.plot(right - t, y, colour)

    def line(self, x0, y0, x1, y1, colour, thickness=1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        r = thickness // 2
        for i in range(steps + 1):
            x = round(x0 + (x1 - x0) * i / steps)
            y = round(y0 + (y1 - y0) * i / steps)
            self.fill(x - r, y - r, x - r + thickness - 1, y - r + thickness - 1, colour)

    def ellipse(self, cx, cy, rx, ry, colour, fill=None, thickness=1):
        """An ellipse outline `thickness` pixels wide inside radius rx, ry."""
        for y in range(self.height):
            for x in range(self.width):
                dx = (x - cx) / rx
                dy = (y - cy) / ry
                d = dx * dx + dy * dy
                inner_rx = max(rx - thickness, 0.5)
                inner_ry = max(ry - thickness, 0.5)
                di = ((x - cx) / inner_rx) ** 2 + ((y - cy) / inner_ry) ** 2
                if d <= 1.0 and di > 1.0:
                    self.plot(x, y, colour)
                elif di <= 1.0 and fill is not None:
                    self.plot(x, y, fill)

    def sector(self, cx, cy, rx, ry, fraction, colour):
        """Fills the part of the ellipse from 12 o'clock clockwise."""
        for y in range(self.height):
            for x in range(self.width):
                dx = (x - cx) / rx
                dy = (y - cy) / ry
                if dx * dx + dy * dy > 1.0:
                    continue
                angle = math.atan2(dx, -dy) % (2 * math.pi)
                if angle < fraction * 2 * math.pi:
                    self.plot(x, y, colour)

    def polygon(self, points, colour):
        """Fills a convex polygon."""
        for y in range(self.height):
            for x in range(self.width):
                inside = True
                sign = 0
                for i in range(len(points)):
                    x0, y0 = points[i]
                    x1, y1 = points[(i + 1) % len(points)]
                    cross = (x1 - x0) * (y + 0.5 - y0) - (y1 - y0) * (x + 0.5 - x0)
                    if cross != 0:
                        s = 1 if cross > 0 else -1
                        if sign == 0:
                            sign = s
                        elif s != sign:
                            inside = False
                            break
                if inside:
                    self.plot(x, y, colour)

    def save(self, name):
        raw = bytearray()
        for row in self.pixels:
            raw.append(0)
            for r, g, b in row:
                raw += bytes((r, g, b))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        png += chunk(b"IEND", b"")
        with open(os.path.join(HERE, "images", name), "wb") as out:
            out.write(png)


def button(name, width, height, border):
    c = Canvas(width, height, BLUE)
    c.frame(0, 0, width - 1, height - 1, WHITE, border)
    c.save(name)


def shapes():
    square = Canvas(120, 120)
    square.fill(10, 10, 109, 109, RED)
    square.frame(10, 10, 109, 109, WHITE, 2)
    square.save("square.png")

    circle = Canvas(120, 120)
    circle.ellipse(59.5, 59.5, 52, 52, WHITE, fill=GREEN, thickness=2)
    circle.save("circle.png")

    triangle = Canvas(120, 120)
    triangle.polygon([(60, 8), (112, 110), (8, 110)], YELLOW)
    triangle.save("triangle.png")


def swatches():
    for name, colour in (("red", RED), ("green", GREEN), ("magenta", MAGENTA), ("brown", BROWN)):
        c = Canvas(80, 40, colour)
        c.frame(0, 0, 79, 39, WHITE)
        c.save("swatch_" + name + ".png")


def angles():
    for name, degrees in (("acute", 45), ("right", 90), ("obtuse", 135)):
        c = Canvas(160, 140)
        vx, vy = 20, 120
        c.line(vx, vy, 150, vy, WHITE, 3)
        rad = math.radians(degrees)
        length = 110
        c.line(vx, vy, round(vx + length * math.cos(rad)), round(vy - length * math.sin(rad)),
               WHITE, 3)
        if degrees == 90:
            c.frame(vx, vy - 20, vx + 20, vy, LIGHTRED)
        else:
            for step in range(0, 61):
                a = rad * step / 60
                c.plot(round(vx + 24 * math.cos(a)), round(vy - 24 * math.sin(a)), LIGHTRED)
        c.save("angle_" + name + ".png")


def pies():
    # 640 x 200 pixels are 2.4 times as high as wide: an ellipse 80 x 34
    # shows as a circle.
    for name, fraction in (("half", 1 / 2), ("third", 1 / 3), ("quarter", 1 / 4)):
        c = Canvas(80, 34)
        c.sector(39.5, 16.5, 38, 16, fraction, LIGHTRED)
        c.ellipse(39.5, 16.5, 39, 17, WHITE)
        c.save("pie_" + name + ".png")


def clock(name, size):
    c = Canvas(size, size)
    centre = (size - 1) / 2
    radius = size / 2 - 2
    c.ellipse(centre, centre, radius, radius, WHITE, fill=DARKGRAY, thickness=3)
    for hour in range(12):
        a = math.radians(hour * 30)
        x0 = centre + (radius - 14) * math.sin(a)
        y0 = centre - (radius - 14) * math.cos(a)
        x1 = centre + (radius - 5) * math.sin(a)
        y1 = centre - (radius - 5) * math.cos(a)
        c.line(round(x0), round(y0), round(x1), round(y1), YELLOW, 2)
    mid = round(centre)
    c.line(mid, mid, mid, round(centre - radius * 0.75), WHITE, 3)       # minutes at 12
    c.line(mid, mid, round(centre + radius * 0.5), mid, LIGHTRED, 5)     # hours at 3
    c.fill(mid - 3, mid - 3, mid + 3, mid + 3, WHITE)
    c.save(name)


def thermometer():
    c = Canvas(60, 180)
    c.frame(22, 6, 37, 145, LIGHTGRAY, 2)
    c.fill(26, 60, 33, 150, RED)
    c.ellipse(29.5, 155, 18, 18, LIGHTGRAY, fill=RED, thickness=2)
    for y in range(20, 141, 15):
        c.line(40, y, 48, y, WHITE)
    c.save("thermometer.png")


def ruler():
    c = Canvas(220, 50, YELLOW)
    c.frame(0, 0, 219, 49, BROWN, 2)
    for k in range(0, 21):
        x = 10 + k * 10
        c.line(x, 2, x, 14 if k % 5 else 24, BLACK)
    c.save("ruler.png")


def triangles():
    c = Canvas(240, 160)
    top, left, right = (120, 8), (8, 150), (232, 150)
    c.line(*top, *left, LIGHTCYAN, 3)
    c.line(*left, *right, LIGHTCYAN, 3)
    c.line(*right, *top, LIGHTCYAN, 3)
    c.line(120, 8, 120, 150, YELLOW, 3)
    c.save("triangles.png")


def bars():
    for length in (300, 360, 420):
        c = Canvas(length, 10)
        c.fill(0, 2, length - 1, 7, LIGHTGREEN)
        c.save("line%d.png" % length)


def main():
    os.makedirs(os.path.join(HERE, "images"), exist_ok=True)
    button("button160.png", 160, 40, 2)
    button("button120.png", 120, 40, 2)
    button("button_low.png", 120, 20, 1)
    shapes()
    swatches()
    angles()
    pies()
    clock("clock200.png", 200)
    clock("clock140.png", 140)
    thermometer()
    ruler()
    triangles()
    bars()


if __name__ == "__main__":
    main()
