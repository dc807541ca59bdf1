#!/usr/bin/env python3
"""Clicks the left mouse button in an X window as a person would, through the
XTEST extension: at X,Y inside the first top-level window whose name starts
with the given text, or at X,Y of the screen with --root. Prints the point
clicked on the screen.

usage: xpointer.py (NAME-PREFIX | --root) X Y [X Y ...]   (DISPLAY names the X server)"""
import ctypes
import subprocess
import sys
import time


def window_origin(prefix):
    tree = subprocess.run(['xwininfo', '-root', '-tree'], capture_output=True, text=True, check=True).stdout
    for line in tree.splitlines():
        parts = line.strip().split(' ', 1)
        if len(parts) == 2 and parts[1].startswith('"' + prefix):
            info = subprocess.run(['xwininfo', '-id', parts[0]], capture_output=True, text=True, check=True).stdout
            values = dict(l.strip().split(':', 1) for l in info.splitlines() if ':' in l)
            return int(values['Absolute upper-left X']), int(values['Absolute upper-left Y'])
    sys.exit('no window named ' + prefix)


def main():
    where, coords = sys.argv[1], [int(v) for v in sys.argv[2:]]
    if not coords or len(coords) % 2:
        sys.exit(__doc__)
    ox, oy = (0, 0) if where == '--root' else window_origin(where)
    x11 = ctypes.CDLL('libX11.so.6')
    xtst = ctypes.CDLL('libXtst.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XFlush.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit('cannot open the display')
    for i in range(0, len(coords), 2):
        x, y = ox + coords[i], oy + coords[i + 1]
        xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
        x11.XFlush(display)
        time.sleep(0.2)
        xtst.XTestFakeButtonEvent(display, 1, 1, 0)
        xtst.XTestFakeButtonEvent(display, 1, 0, 0)
        x11.XFlush(display)
        print(x, y)
        time.sleep(0.3)


main()
