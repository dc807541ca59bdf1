#!/usr/bin/env python3
"""Screenshots of one window as the screen shows it, on request: started
early (so its own start costs nothing later), it finds the first top-level
window whose name starts with the given text and writes "ready"; then for
every line read on standard input it writes one binary PPM (P6) image of that
window's area of the screen to standard output.

usage: xshot.py NAME-PREFIX   (DISPLAY names the X server)"""
import ctypes
import re
import subprocess
import sys


class XImage(ctypes.Structure):
    _fields_ = [('width', ctypes.c_int), ('height', ctypes.c_int), ('xoffset', ctypes.c_int),
                ('format', ctypes.c_int), ('data', ctypes.POINTER(ctypes.c_ubyte)), ('byte_order', ctypes.c_int),
                ('bitmap_unit', ctypes.c_int), ('bitmap_bit_order', ctypes.c_int), ('bitmap_pad', ctypes.c_int),
                ('depth', ctypes.c_int), ('bytes_per_line', ctypes.c_int), ('bits_per_pixel', ctypes.c_int),
                ('red_mask', ctypes.c_ulong), ('green_mask', ctypes.c_ulong), ('blue_mask', ctypes.c_ulong)]


def window_area(prefix):
    """Width, height, left and top on the screen of the named window."""
    tree = subprocess.run(['xwininfo', '-root', '-tree'], capture_output=True, text=True, check=True).stdout
    for line in tree.splitlines():
        if '"' + prefix in line:
            m = re.search(r'(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$', line)
            if m:
                return tuple(int(v) for v in m.groups())
    sys.exit('no window named ' + prefix)


def main():
    x11 = ctypes.CDLL('libX11.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XFree.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit('cannot open the display')
    root = x11.XDefaultRootWindow(display)
    width, height, left, top = window_area(sys.argv[1])
    out = sys.stdout.buffer
    out.write(b'ready\n')
    out.flush()
    for _ in sys.stdin:
        pointer = x11.XGetImage(display, root, left, top, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        image = pointer.contents
        if image.bits_per_pixel != 32 or image.byte_order != 0:
            sys.exit('expected 32-bit pixels, least significant byte first')
        raw = ctypes.string_at(image.data, image.bytes_per_line * height)
        rows = b''.join(raw[y * image.bytes_per_line:y * image.bytes_per_line + width * 4] for y in range(height))
        rgb = bytearray(width * height * 3)
        for channel, mask in enumerate((image.red_mask, image.green_mask, image.blue_mask)):
            rgb[channel::3] = rows[(mask.bit_length() // 8 - 1)::4]
        out.write(b'P6\n%d %d\n255\n' % (width, height))
        out.write(rgb)
        out.flush()
        x11.XFree(image.data)
        x11.XFree(pointer)


if __name__ == '__main__':
    main()
