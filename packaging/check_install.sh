#!/usr/bin/env bash
# Installs a build into a scratch root and checks the layout a desktop expects of it: the command,
# the program and its helper side by side, the desktop entry, the icons and the AppStream metadata.
set -uo pipefail
build=$1 root=$2
id=com.vostrand.tarvik
rm -rf "$root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null || { echo "cmake --install failed"; exit 1; }
usr=$root/usr
failed=0
fail() { echo "FAIL: $*"; failed=1; }

[ "$(readlink "$usr/bin/tarvik")" = ../lib/tarvik/tarvik ] || fail "bin/tarvik is not a link to ../lib/tarvik/tarvik"
for program in tarvik tarvik-mcp; do
  [ -x "$usr/lib/tarvik/$program" ] || fail "lib/tarvik/$program is missing or not executable"
done
# Only the application and its helper are installed: no test program, no library.
extra=$(find "$usr/lib" -type f ! -path "$usr/lib/tarvik/tarvik" ! -path "$usr/lib/tarvik/tarvik-mcp")
[ -z "$extra" ] || fail "unexpected files installed: $extra"

desktop-file-validate "$usr/share/applications/$id.desktop" || fail "the desktop entry does not validate"
appstreamcli validate --no-net --explain "$usr/share/metainfo/$id.metainfo.xml" || fail "the AppStream metadata does not validate"
for size in 16 22 24 32 48 64 128 256; do
  icon=$usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ -f "$icon" ] || { fail "no ${size}x${size} icon"; continue; }
  dimensions=$(file -b "$icon" | grep -o '[0-9]* x [0-9]*')
  [ "$dimensions" = "$size x $size" ] || fail "the ${size}x${size} icon is $dimensions"
done
[ -f "$usr/share/doc/tarvik/copyright" ] || fail "no copyright file"
# The command has its manual page, which man reads without a warning (as lintian asks it to).
page=$usr/share/man/man1/tarvik.1.gz
if [ -f "$page" ]; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "the manual page has warnings: $warnings"
  # mandoc reads it more strictly (its date, macros and their arguments).
  lint=$(mandoc -Tlint -W warning "$page" 2>&1)
  [ -z "$lint" ] || fail "mandoc finds faults in the manual page: $lint"
else
  fail "no manual page for bin/tarvik"
fi
[ $failed -eq 0 ] && echo "installed layout is complete"
exit $failed
