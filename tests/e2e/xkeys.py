#!/usr/bin/env python3
"""Types keys into an X window as a person would: focuses the first top-level
window whose name starts with the given text, then presses and releases each
key (X key names such as F5, F12, Escape) through the XTEST extension. With
--click X Y it clicks the left mouse button at X, Y inside the window
instead (a negative X counts from the right edge).

usage: xkeys.py NAME-PREFIX KEY...          (DISPLAY names the X server)
       xkeys.py NAME-PREFIX --click X Y"""
import ctypes
import subprocess
import sys
import time


def find_window(prefix):
    tree = subprocess.run(['xwininfo', '-root', '-tree'], capture_output=True, text=True, check=True).stdout
    for line in tree.splitlines():
        parts = line.strip().split(' ', 1)
        if len(parts) == 2 and parts[1].startswith('"' + prefix):
            return int(parts[0], 16)
    sys.exit('no window named ' + prefix)


def window_geometry(window):
    info = subprocess.run(['xwininfo', '-id', str(window)], capture_output=True, text=True, check=True).stdout
    value = {}
    for line in info.splitlines():
        name, _, number = line.strip().partition(':')
        if name in ('Absolute upper-left X', 'Absolute upper-left Y', 'Width', 'Height'):
            value[name] = int(number)
    return (value['Absolute upper-left X'], value['Absolute upper-left Y'], value['Width'], value['Height'])


def click(display, x11, xtst, window, x, y):
    left, top, width, _ = window_geometry(window)
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeMotionEvent(display, -1, left + (width + x if x < 0 else x), top + y, 0)
    x11.XFlush(display)
    time.sleep(0.2)
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XFlush(display)
    time.sleep(0.1)


def main():
    prefix, keys = sys.argv[1], sys.argv[2:]
    x11 = ctypes.CDLL('libX11.so.6')
    xtst = ctypes.CDLL('libXtst.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit('cannot open the display')
    window = find_window(prefix)
    if keys[:1] == ['--click']:
        click(display, x11, xtst, window, int(keys[1]), int(keys[2]))
        return
    x11.XSetInputFocus(display, window, 1, 0)  # RevertToPointerRoot, CurrentTime
    x11.XFlush(display)
    time.sleep(0.3)
    for key in keys:
        code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(key.encode()))
        if not code:
            sys.exit('unknown key ' + key)
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
        x11.XFlush(display)
        time.sleep(0.1)


main()
