#!/bin/sh
# The staged install: every file in place, the desktop entry and the AppStream
# metadata valid, the manual page renders, the program answers --version.
#   install_check.sh BUILD_DIR
set -eu
build=$1
stage=$(mktemp -d /tmp/quenlo-install.XXXXXX)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/usr" >/dev/null

status=0
for f in bin/quenlo bin/quenlo-render share/man/man1/quenlo-render.1.gz share/doc/quenlo/copyright share/doc/quenlo/changelog.gz share/quenlo/html/index.html share/quenlo/html/hoertest.html \
         share/applications/example.quenlo.Quenlo.desktop share/metainfo/example.quenlo.Quenlo.metainfo.xml \
         share/icons/hicolor/scalable/apps/example.quenlo.Quenlo.svg share/man/man1/quenlo.1.gz; do
    [ -f "$stage/usr/$f" ] || { echo "missing: $f"; status=1; }
done
for size in 16 22 24 32 48 64 128 256; do
    f=share/icons/hicolor/${size}x${size}/apps/example.quenlo.Quenlo.png
    [ -f "$stage/usr/$f" ] || { echo "missing: $f"; status=1; continue; }
    file "$stage/usr/$f" | grep -q "PNG image data, $size x $size" || { echo "not ${size}x${size}: $f"; status=1; }
done
desktop-file-validate "$stage/usr/share/applications/example.quenlo.Quenlo.desktop" || status=1
appstreamcli validate --no-net "$stage/usr/share/metainfo/example.quenlo.Quenlo.metainfo.xml" >/dev/null || {
    appstreamcli validate --no-net "$stage/usr/share/metainfo/example.quenlo.Quenlo.metainfo.xml"; status=1; }
man -l "$stage/usr/share/man/man1/quenlo.1.gz" 2>/dev/null | grep -q "tone generator with a German user interface" ||
    { echo "the manual page does not render"; status=1; }
man -l "$stage/usr/share/man/man1/quenlo-render.1.gz" 2>/dev/null | grep -q "from the command line" ||
    { echo "the manual page of quenlo-render does not render"; status=1; }
"$stage/usr/bin/quenlo-render" --version | grep -qx "quenlo-render [0-9.]*" || { echo "quenlo-render --version"; status=1; }
# --play loads the sound output from where it is installed.
module=$(find "$stage/usr/lib" -name quenlo-render-play.so | head -n 1)
[ -n "$module" ] || { echo "missing: the module quenlo-render-play.so"; status=1; }
if [ -n "${PULSE_SERVER:-}" ]; then
    "$stage/usr/bin/quenlo-render" tone --length 5 --play -o /dev/null || { echo "quenlo-render --play"; status=1; }
fi
"$stage/usr/bin/quenlo" --version | grep -qx "quenlo [0-9.]*" || { echo "--version"; status=1; }
"$stage/usr/bin/quenlo" --help | grep -q "^Usage: quenlo" || { echo "--help"; status=1; }
# An unknown option is named, with a pointer to --help; Qt's own options
# still reach Qt (the window then opens and runs until it is stopped).
rc=0
said=$(QT_QPA_PLATFORM=offscreen timeout 10 "$stage/usr/bin/quenlo" --frobnicate 2>&1) || rc=$?
{ [ $rc -eq 2 ] && echo "$said" | grep -q -- "'--frobnicate'" && echo "$said" | grep -q -- "--help"; } ||
    { echo "unknown option: status $rc, said: $said"; status=1; }
rc=0
QT_QPA_PLATFORM=offscreen timeout 5 "$stage/usr/bin/quenlo" -platform offscreen -style fusion 2>/dev/null || rc=$?
[ $rc -eq 124 ] || { echo "Qt's own options: status $rc instead of a running window"; status=1; }
[ $status -eq 0 ] && echo "install: all files in place and valid"
exit $status
