#!/usr/bin/env python3
"""How soon the real game shows its title screen: under a private Xvfb, starts the game RUNS times
(default 7) and reports, in milliseconds from the start of the process, when its window is mapped and
when the first pixel that is not black reaches the screen (the title's heading, top left). Reads the
screen through Xlib every millisecond or so; prints each run and the medians, with the machine's
load average beside them.

    bench/first_frame.py <tessary binary> <folder holding font.dat and skysphere.bmp> <W>x<H> <display> [RUNS]
"""
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as the pixels and their layout.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormaps", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


def xlib():
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
    return x


def mapped(x, dpy, root):
    r, p = ctypes.c_ulong(), ctypes.c_ulong()
    kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x.XQueryTree(dpy, root, ctypes.byref(r), ctypes.byref(p), ctypes.byref(kids), ctypes.byref(n)):
        return False
    seen = False
    attrs = XWindowAttributes()
    for i in range(n.value):
        if x.XGetWindowAttributes(dpy, kids[i], ctypes.byref(attrs)) and attrs.map_state == 2:
            seen = True
    if kids:
        x.XFree(kids)
    return seen


def lit(x, dpy, root, width, height):
    img = x.XGetImage(dpy, root, 0, 0, width, height, 0xFFFFFF, 2)  # ZPixmap
    if not img:
        return False
    im = img.contents
    size = im.bytes_per_line * im.height
    data = ctypes.string_at(im.data, size)
    x.XFree(im.data)
    x.XFree(img)
    return data.count(0) != size


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    binary, datadir, size, display = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    runs = int(sys.argv[5]) if len(sys.argv) > 5 else 7
    width, height = (int(v) for v in size.split("x"))
    folder = tempfile.mkdtemp(prefix="tessary-first.")
    for name in ("font.dat", "skysphere.bmp"):
        shutil.copy(os.path.join(datadir, name), folder)
    xvfb = subprocess.Popen(["Xvfb", ":" + display, "-screen", "0", size + "x24", "-nolisten", "tcp", "-br"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=":" + display, TESSARY_SCORE_SERVER="127.0.0.1:1",
               XDG_DATA_HOME=folder, XDG_CONFIG_HOME=folder, HOME=folder)
    x = xlib()
    try:
        dpy = None
        for _ in range(100):
            dpy = x.XOpenDisplay((":" + display).encode())
            if dpy:
                break
            time.sleep(0.1)
        if not dpy:
            sys.exit("first_frame: no X server on :" + display)
        root = x.XDefaultRootWindow(dpy)
        band = min(height, 64)
        maps, firsts = [], []
        print(f"{size} {os.path.basename(binary)}, load average {' '.join(open('/proc/loadavg').read().split()[:3])}")
        for run in range(runs):
            start = time.monotonic()
            game = subprocess.Popen([binary], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            mapat = first = None
            while first is None and time.monotonic() - start < 10:
                now = time.monotonic()
                if mapat is None and mapped(x, dpy, root):
                    mapat = now
                if lit(x, dpy, root, width, band):
                    first = now
                time.sleep(0.001)
            game.kill()
            game.wait()
            if mapat is None or first is None:
                sys.exit(f"first_frame: run {run + 1}: nothing shown within 10 s")
            maps.append(1000 * (mapat - start))
            firsts.append(1000 * (first - start))
            print(f"run {run + 1}: window mapped {maps[-1]:6.1f} ms, title shown {firsts[-1]:6.1f} ms")
            # Wait for the window to go, so the next run starts from a black screen.
            while mapped(x, dpy, root) or lit(x, dpy, root, width, band):
                time.sleep(0.01)
        print(f"median: window mapped {statistics.median(maps):6.1f} ms, title shown {statistics.median(firsts):6.1f} ms")
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
