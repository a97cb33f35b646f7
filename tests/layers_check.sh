#!/bin/sh
# Every folder includes only from its own layer and the layers below it (the
# build enforces the same by what each target links), and Qt only where the
# windows are: plot/, widgets/, ui/ and app/. The engines and quenlo-render
# are standard C++.
#   layers_check.sh SOURCE_DIR
set -eu
cd "$1"
allowed() {
    case $1 in
    base) echo "base" ;;
    sound) echo "base sound" ;;
    device) echo "base sound device" ;;
    generator) echo "base sound generator" ;;
    plot) echo "base sound generator plot" ;;
    pitchgrid) echo "base sound pitchgrid" ;;
    widgets) echo "base widgets" ;;
    ui) echo "base sound generator plot pitchgrid testsignal hearingtest analysis widgets ui" ;;
    testsignal) echo "testsignal" ;;
    hearingtest) echo "testsignal hearingtest" ;;
    analysis) echo "base sound testsignal analysis" ;;
    render) echo "base sound device generator pitchgrid testsignal hearingtest analysis render" ;;
    app) echo "base sound device generator plot pitchgrid testsignal hearingtest analysis widgets ui app" ;;
    esac
}
status=0
for folder in base sound device generator plot pitchgrid widgets ui testsignal hearingtest analysis render app; do
    layers=$(allowed $folder)
    for file in "$folder"/*.h "$folder"/*.cpp; do
        [ -f "$file" ] || continue
        for included in $(sed -n 's/^#include "\([a-z]*\)\/.*"/\1/p' "$file"); do
            case " $layers " in
            *" $included "*) ;;
            *) echo "$file includes from $included/, a layer above $folder/ or beside it"; status=1 ;;
            esac
        done
    done
done
for folder in base sound testsignal hearingtest analysis device generator pitchgrid render; do
    for file in "$folder"/*.h "$folder"/*.cpp; do
        [ -f "$file" ] || continue
        if grep -n '^#include <Q\|^#include <qt\|\bQString\b\|\bQByteArray\b' "$file" >/dev/null; then
            echo "$file uses Qt; only plot/, widgets/, ui/ and app/ may"
            status=1
        fi
    done
done
[ $status -eq 0 ] && echo "layers: every folder includes only from itself and the layers below it; Qt only in the windows' layers"
exit $status
