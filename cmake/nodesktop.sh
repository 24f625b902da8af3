#!/usr/bin/env bash
# Fails when any program given links a desktop library: SDL2, X11, ALSA, PulseAudio or OpenGL.
status=0
for p in "$@"; do
  found=$(ldd "$p" | grep -Eio 'lib(SDL2|X11|xcb|asound|pulse|GL|EGL|wayland)[^ ]*' | sort -u | tr '\n' ' ')
  if [ -n "$found" ]; then
    echo "FAIL: $(basename "$p") links $found"
    status=1
  else
    echo "ok: $(basename "$p") links no desktop library"
  fi
done
[ $# -gt 0 ] || { echo "FAIL: no programs to check"; status=1; }
exit $status
