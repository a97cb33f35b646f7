#!/bin/sh
# The files quenlo-render writes, as other programs read them: libsndfile
# (sndfile-info), SoX (soxi) and, for 16 bits, Python's wave module take
# every format without a warning and read the size it has.
# installed, too). One note is
# libsndfile's own taste: a data chunk of odd length (24-bit mono, odd frame
# count) is what RIFF prescribes, the pad byte after it, and SoX writes it
# the same way; libsndfile remarks on it for SoX's files too.
#   readers_check.sh QUENLO-RENDER
set -u
render=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in sndfile-info soxi python3; do
    command -v $tool >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
failed=0
check() {
    name=$1 frames=$2 channels=$3
    shift 3
    before=$failed
    failed=0
    file="$work/$name.wav"
    "$render" "$@" -o "$file" || { echo "FAIL $name: quenlo-render failed"; failed=1; return; }
    # libsndfile marks what it finds wrong with stars.
    info=$(sndfile-info "$file" 2>&1)
    notes=$(echo "$info" | grep '^\*' | grep -v "^\*\*\* 'data' chunk should be an even number of bytes in length.\$")
    if [ -n "$notes" ]; then
        echo "FAIL $name: sndfile-info warns:"; echo "$notes"; failed=1
    fi
    echo "$info" | grep -q "^Frames *: $frames\$" || { echo "FAIL $name: sndfile-info reads another length"; failed=1; }
    warnings=$(soxi "$file" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then echo "FAIL $name: soxi warns: $warnings"; failed=1; fi
    [ "$(soxi -s "$file" 2>/dev/null)" = "$frames" ] || { echo "FAIL $name: soxi reads another length"; failed=1; }
    [ "$(soxi -c "$file" 2>/dev/null)" = "$channels" ] || { echo "FAIL $name: soxi reads other channels"; failed=1; }
    [ $failed -eq 0 ] && echo "ok $name"
    [ $before -eq 0 ] || failed=1
}
check signal-16 4800 2 signal sine 1000 --seconds 0.1 --bits 16
check signal-24 4800 2 signal sine 1000 --seconds 0.1 --bits 24
check signal-24-mono-odd 3 1 signal sine 1000 --seconds 0.0000625 --bits 24 --channels 1
check signal-float 4800 2 signal sine 1000 --seconds 0.1 --bits 32
check signal-float-mono 4410 1 signal noise pink --seconds 0.1 --rate 44100 --bits 32 --channels 1
check tone 22050 2 tone --length 50
# A sweep's file carries its description in a LIST chunk, which they pass over.
check sweep-16 9600 2 signal sweep 20 20000 --seconds 0.1 --bits 16 --silence 100
check sweep-float 57600 1 signal sweep 20 20000 --seconds 0.2 --bits 32 --channels 1
# Python's wave module reads 16-bit PCM only.
for name in sweep-16 signal-16 tone; do
    python3 -W error -c 'import sys, wave
w = wave.open(sys.argv[1])
print(w.getnchannels(), w.getsampwidth(), w.getnframes())' "$work/$name.wav" >"$work/wave.txt" 2>&1 ||
        { echo "FAIL $name: Python's wave module:"; cat "$work/wave.txt"; failed=1; }
done
[ "$(cat "$work/wave.txt")" = "2 2 22050" ] || { echo "FAIL tone: Python's wave module reads $(cat "$work/wave.txt")"; failed=1; }
exit $failed
