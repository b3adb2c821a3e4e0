#!/usr/bin/env bash
# Remakes the README's screenshots in docs/screenshots/ from the real program: builds it, installs
# it into a temporary prefix, fills its Data folder with a demonstration catalogue and journal
# (tools/demo-data), connects it to the scale simulator, and drives it under Xvfb with xdotool:
# the catalogue, a weighing, the reports window, and one page of the per-product report saved
# from the print preview as PDF and rendered with pdftoppm.
#
#   scripts/screenshots.sh [build folder]      (default: build, as run.sh uses)
#
# Not part of the tests or CI. Needs xvfb, openbox, xdotool, imagemagick and poppler-utils and
# installs them when missing. The clicks go to fixed places inside the windows, which keep a fixed
# layout; after a change to a window's layout, check the images it writes.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build=${1:-build}
out=$repo/docs/screenshots

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in xvfb xauth openbox xdotool imagemagick poppler-utils; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
./scripts/install-deps.sh

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j"$(nproc)" --target scales scales-empty-tables scale-sim scales-demo-data report_templates

work=$(mktemp -d)
pids=()
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "screenshots: $*" >&2
    if [ -n "${DISPLAY:-}" ]; then
        import -window root "$work/failed.png" 2>/dev/null && cp "$work/failed.png" /tmp/scales-screenshots-failed.png \
            && echo "screenshots: the screen at that moment: /tmp/scales-screenshots-failed.png" >&2
    fi
    exit 1
}

# The installed layout: the program, its templates, scales.ini and Data in one folder.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
app=$work/prefix/lib/scales
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 LANGUAGE=
"$build/tools/demo-data/scales-demo-data" "$app/Data"
protocol=$app/Data/Protocol.DBF
records() { od -An -tu4 -j4 -N4 "$protocol" | tr -d ' '; }

# A private X server on a free display, with a window manager for the title bars.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=
unset XDG_CURRENT_DESKTOP SESSION_MANAGER
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# The scale: the simulator on a pseudo-terminal, driven through a pipe, reached by a link.
mkfifo "$work/sim.in"
sleep infinity >"$work/sim.in" &
pids+=($!)
"$work/prefix/bin/scale-sim" --link "$work/scale" <"$work/sim.in" >"$work/sim.out" 2>&1 &
pids+=($!)
sim() { echo "$*" >"$work/sim.in"; }
for _ in $(seq 50); do
    [ -L "$work/scale" ] && break
    sleep 0.1
done
[ -L "$work/scale" ] || fail "the simulator did not start: $(cat "$work/sim.out")"
printf '[Connection]\r\nCOMPort=%s\r\n' "$work/scale" >"$app/scales.ini"

# window <title>: the id of the visible window with that title, waiting for it to appear.
window() {
    local id
    id=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -1) || true
    [ -n "$id" ] || fail "no window \"$1\""
    echo "$id"
}
gone() {
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null || return 0
        sleep 0.1
    done
    fail "the window \"$1\" did not close"
}
# click <window> <x> <y>: a left click at a place inside the window's client area.
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.4
}
typetext() {
    xdotool type --delay 50 "$1"
    sleep 0.3
}
shot() {
    import -frame -window "$1" "$work/shot.png"
    convert "$work/shot.png" -strip "$out/$2"
    echo "wrote docs/screenshots/$2"
}
# weigh <pieces>: the scale's next weighing, waited for until the program has written its row.
weigh() {
    local before
    before=$(records)
    sim unload
    sim new
    sim place "$1"
    sleep 1.5
    sim settle
    for _ in $(seq 100); do
        [ "$(records)" -gt "$before" ] && return 0
        sleep 0.1
    done
    fail "no journal row for the weighing of $1 pieces"
}

mkdir -p "$out"
(cd "$work" && exec "$work/prefix/bin/scales") >"$work/scales.log" 2>&1 &
pids+=($!)

# The catalogue.
main=$(window "Номенклатура товара")
xdotool windowactivate --sync "$main"
sleep 1
shot "$main" catalogue.png

# Find the nuts by code (F7), weigh them: two results written, a third load on the pan.
xdotool key F7
typetext 100102
xdotool key F5
process=$(window "Работа с весами")
sleep 2
weigh 150
weigh 230
sim unload
sim new
sim place 87
sleep 2
shot "$process" weighing.png
xdotool key F10
gone "Работа с весами"

# The reports window: the summary of two weeks' outgoing goods.
start=$(date -d '-14 day' +%d.%m.%Y)
end=$(date +%d.%m.%Y)
xdotool windowactivate --sync "$main"
xdotool key F9
report=$(window "Формирование отчетов по журналу операций")
sleep 0.5
click "$report" 100 47
typetext "$start"
click "$report" 100 82
typetext "$end"
xdotool key Tab
click "$report" 415 47
sleep 1
shot "$report" reports.png

# The per-product tab for the nuts, then its printed report saved as PDF from the preview.
click "$report" 190 13
click "$report" 100 47
typetext "$start"
click "$report" 100 82
typetext "$end"
xdotool key Tab
click "$report" 410 113
xdotool key Escape
typetext "Гайка"
click "$report" 415 47
sleep 1
shot "$report" reports-product.png
click "$report" 415 82
preview=$(window "Предварительный просмотр")
sleep 1.5
# The preview's toolbar ends with the "PDF" button (the preview is maximised on a 1280-wide screen).
click "$preview" 715 19
window "Сохранить в PDF" >/dev/null
sleep 0.5
xdotool key ctrl+a
typetext "$work/report.pdf"
xdotool key Return
for _ in $(seq 100); do
    [ -s "$work/report.pdf" ] && break
    sleep 0.1
done
[ -s "$work/report.pdf" ] || fail "the report was not saved as PDF"
sleep 0.5
pdftoppm -r 96 -png -f 1 -l 1 -singlefile "$work/report.pdf" "$work/page"
convert "$work/page.png" -bordercolor '#9a9a9a' -border 1 -strip "$out/report-by-product.png"
echo "wrote docs/screenshots/report-by-product.png"

# Close everything as the operator would.
xdotool key Escape
gone "Предварительный просмотр"
click "$report" 478 403
gone "Формирование отчетов по журналу операций"
xdotool windowactivate --sync "$main"
xdotool key F10
gone "Номенклатура товара"
