#!/usr/bin/env bash
# The Debian package: cpack -G DEB makes tessary_<version>_<arch>.deb with dependencies worked out by
# dpkg-shlibdeps; apt-get installs it, /usr/bin/tessary --version runs, and the package is removed
# again. It installs system-wide, so it runs only as root, and not when tessary is installed already.
# Usage: package.sh <tessary binary> <build dir>
source "$(dirname "$0")/common.bash"
skip() { echo "package: skipped: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root"
command -v apt-get >/dev/null && command -v dpkg-shlibdeps >/dev/null || skip "needs apt-get and dpkg-shlibdeps"

# One package test at a time on this machine: they share the system's package database.
exec 9>/tmp/tessary-package-test.lock
flock -w 240 9 || e2e_fail "another package test holds the lock"
dpkg-query -W -f='${Status}' tessary 2>/dev/null | grep -q "install ok installed" &&
  skip "a tessary package is installed already; it is left alone"

cd "$e2e_dir"
cpack -G DEB -B "$e2e_dir/pkg" --config "$e2e_build/CPackConfig.cmake" >cpack.log 2>&1 ||
  e2e_fail "cpack failed: $(tail -20 cpack.log)"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$e2e_build/CPackConfig.cmake")
deb="$e2e_dir/pkg/tessary_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || e2e_fail "no $(basename "$deb"): $(ls "$e2e_dir/pkg")"

# Dependencies come from the libraries the programs link, not from a list written by hand.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libsdl2 libstdc++6; do
  grep -q "$lib" <<<"$depends" || e2e_fail "Depends lacks $lib: $depends"
done
dpkg-deb -c "$deb" >contents.txt
for f in ./usr/bin/tessary ./usr/share/tessary/font.dat ./usr/share/tessary/skysphere.bmp \
         ./usr/share/applications/io.github.tessary.Tessary.desktop \
         ./usr/share/metainfo/io.github.tessary.Tessary.metainfo.xml \
         ./usr/share/icons/hicolor/256x256/apps/io.github.tessary.Tessary.png ./usr/share/man/man6/tessary.6; do
  grep -q " $f\$" contents.txt || e2e_fail "the package lacks $f"
done

apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=600 "$@"; }
remove() { apt_get remove tessary >"$e2e_dir/remove.log" 2>&1 || cat "$e2e_dir/remove.log" >&2; }
installed=""
trap '[ -n "$installed" ] && remove; e2e_cleanup' EXIT
installed=1
apt_get install "$deb" >install.log 2>&1 || e2e_fail "apt-get install failed: $(tail -20 install.log)"
out=$(/usr/bin/tessary --version) || e2e_fail "/usr/bin/tessary --version failed"
[ "$out" = "tessary $version" ] || e2e_fail "--version printed '$out'"
[ -f /usr/share/tessary/font.dat ] || e2e_fail "no /usr/share/tessary/font.dat"

installed=""
remove
[ -e /usr/bin/tessary ] && e2e_fail "/usr/bin/tessary is still there after removal"
dpkg-query -W -f='${Status}' tessary 2>/dev/null | grep -q "install ok installed" && e2e_fail "tessary is still installed"
echo "package: $(basename "$deb"), Depends: $depends"
