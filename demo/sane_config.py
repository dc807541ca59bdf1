#!/usr/bin/env python3
"""Writes the demo's SANE configuration folder: SANE's own "test" backend
alone, two virtual scanners giving colour A4 pages at 300 dpi (a feeder of
ten pages, or the flatbed) that show a 10 mm grid, which compresses like a
printed form. The shell finds it through SANE_CONFIG_DIR.

Usage: sane_config.py FOLDER
"""
import os
import sys

DLL_CONF = "test\n"
# Keys of the test backend's test.conf (man sane-test).
TEST_CONF = """number_of_devices 2
mode Color
depth 8
resolution 300
test-picture "Grid"
geometry_max 300
tl_x 0
tl_y 0
br_x 210
br_y 297
"""


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, text in (("dll.conf", DLL_CONF), ("test.conf", TEST_CONF)):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)
    print(folder)


if __name__ == "__main__":
    main()
