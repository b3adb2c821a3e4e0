#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
#
# The first time (no Data folder and no scales.ini beside the built program) it is a live
# demonstration: a demonstration catalogue and journal, and the scale simulator in its
# demonstration mode as the scale, so F5 weighs at once. Later runs keep the data and start the
# simulator again while scales.ini points at it; the simulator ends with the program.
#
#   ./run.sh                      as above
#   ./run.sh --port /dev/ttyUSB0  a real scale on that port (saved in scales.ini), no simulator
#   ./run.sh /L                   other arguments go to the program (/L: the exchange log)
set -euo pipefail
cd "$(dirname "$0")"

port=""
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --port)
            [ $# -ge 2 ] || { echo "run.sh: --port needs a device path" >&2; exit 2; }
            port="$2"
            shift 2
            ;;
        --port=*)
            port="${1#--port=}"
            shift
            ;;
        *)
            args+=("$1")
            shift
            ;;
    esac
done

./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target scales scales-empty-tables scales-demo-data scales-export scale-sim

app="$PWD/build/app"
program="$app/scales"
data="$app/Data"
ini="$app/scales.ini"
# The simulator keeps this link pointing at its pseudo-terminal; scales.ini names the link.
sim_port="$app/scale-sim.tty"

# The COMPort value of [Connection] in the settings file (empty when there is none).
read_port() {
    [ -f "$1" ] || return 0
    awk 'BEGIN { section = 0 }
        { line = $0; sub(/\r$/, "", line) }
        line ~ /^[ \t]*\[/ { section = (tolower(line) ~ /^[ \t]*\[connection\][ \t]*$/); next }
        section && tolower(line) ~ /^[ \t]*comport[ \t]*=/ { sub(/^[^=]*=[ \t]*/, "", line); print line; exit }' "$1"
}

# Sets COMPort of [Connection], keeping every other line of the file as it was.
write_port() {
    local file="$1" value="$2" tmp
    tmp="$(mktemp "$file.XXXXXX")"
    if [ -f "$file" ]; then
        awk -v value="$value" 'BEGIN { section = 0; done = 0; seen = 0 }
            { line = $0; sub(/\r$/, "", line) }
            line ~ /^[ \t]*\[/ {
                if (section && !done) { printf "COMPort=%s\r\n", value; done = 1 }
                section = (tolower(line) ~ /^[ \t]*\[connection\][ \t]*$/)
                if (section) seen = 1
                print; next
            }
            section && tolower(line) ~ /^[ \t]*comport[ \t]*=/ {
                if (!done) { printf "COMPort=%s\r\n", value; done = 1 }
                next
            }
            { print }
            END {
                if (!done) {
                    if (!seen) printf "[Connection]\r\n"
                    printf "COMPort=%s\r\n", value
                }
            }' "$file" >"$tmp"
        chmod --reference="$file" "$tmp"
    else
        printf '[Connection]\r\nCOMPort=%s\r\n' "$value" >"$tmp"
        chmod 644 "$tmp"
    fi
    mv "$tmp" "$file"
}

if [ -n "$port" ]; then
    [ -d "$data" ] || build/tools/empty-tables/scales-empty-tables "$data"
    write_port "$ini" "$port"
elif [ ! -d "$data" ] && [ ! -f "$ini" ]; then
    echo "First start: a demonstration catalogue and journal in $data, the scale simulator as the scale."
    build/tools/demo-data/scales-demo-data "$data"
    write_port "$ini" "$sim_port"
elif [ ! -d "$data" ]; then
    build/tools/empty-tables/scales-empty-tables "$data"
fi

sim_pid=""
stop_simulator() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=""
    fi
}
if [ "$(read_port "$ini")" = "$sim_port" ]; then
    build/tools/scale-sim/scale-sim --link "$sim_port" --demo </dev/null >"$app/scale-sim.log" 2>&1 &
    sim_pid=$!
    trap stop_simulator EXIT
    trap 'exit 130' INT TERM
    for _ in $(seq 50); do
        [ -e "$sim_port" ] && break
        kill -0 "$sim_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -e "$sim_port" ]; then
        echo "run.sh: the scale simulator did not start; see $app/scale-sim.log" >&2
        exit 1
    fi
    echo "The scale simulator (process $sim_pid) answers on $sim_port and weighs by itself every 6 s."
fi

status=0
"$program" ${args[@]+"${args[@]}"} || status=$?
stop_simulator
exit "$status"
