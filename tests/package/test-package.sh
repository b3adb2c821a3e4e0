#!/usr/bin/env bash
# The Debian package on this machine, as a storeroom gets it:
#   1. cpack builds it; lintian finds no error or warning; the binaries are stripped and the version in the
#      program's version block is the package's.
#   2. apt installs it; an operator (a new user in the operators' group, not root) fills the data
#      folder through the documented import, writes the settings, and runs the installed program
#      under the offscreen platform against the scale simulator: the program saves its settings
#      through the link and a weighing lands in the journal.
#   3. A package rebuilt at a higher version installs over it: tables and settings byte for byte.
#   4. Remove keeps them; purge keeps the data folder holding rows and says so, removes the rest.
#   5. A fresh install purged at once leaves the machine as it was, group included.
# Everything the test makes is undone on any exit.
#
#   test-package.sh <source folder> <build folder> <weighing driver .so>
set -euo pipefail
src=$1
build=$2
driver=$3

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] \
    || skip "needs root: it installs, upgrades, removes and purges the package with apt and dpkg on this machine"
if dpkg-query -W -f='${Status}' scales 2>/dev/null | grep -q 'installed\|config-files'; then
    skip "the package scales is installed on this machine; the test does not touch a real installation"
fi
for path in /usr/lib/scales /var/lib/scales /etc/scales /var/log/scales; do
    [ ! -e "$path" ] || skip "$path exists; the test does not touch a real installation"
done
! getent group scales >/dev/null || skip "the group scales exists; the test does not touch a real installation"
for tool in cpack lintian dpkg-shlibdeps fakeroot apt-get setpriv useradd objcopy readelf; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

group=scales
data=/var/lib/scales/Data
ini=/etc/scales/scales.ini
logs=/var/log/scales
user=opertest$$
work=$(mktemp -d /tmp/scales-package-test.XXXXXX)
chmod 0755 "$work"
pids=()
version_changed=
user_made=

cleanup() {
    local rc=$? i
    set +e
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null
    done
    wait 2>/dev/null
    if dpkg-query -W -f='${Status}' scales 2>/dev/null | grep -q 'installed\|config-files'; then
        apt_get purge scales >/dev/null 2>&1
    fi
    # Made by this run only: the checks at the start skipped the test when any of these existed.
    rm -rf /var/lib/scales /etc/scales /var/log/scales
    getent group "$group" >/dev/null && groupdel "$group"
    if [ -n "$user_made" ]; then
        # Whatever still runs as the test's operator was started by this test.
        for pid in $(ps -o pid= -u "$user"); do
            kill "$pid"
        done
        sleep 0.5
        userdel --remove "$user" 2>/dev/null || userdel "$user"
    fi
    if [ -n "$version_changed" ]; then
        echo "Building the program again at the project's version"
        cmake -S "$src" -B "$build" >/dev/null && cmake --build "$build" >/dev/null
    fi
    rm -rf "$work"
    exit $rc
}
trap cleanup EXIT
trap 'exit 1' INT TERM

apt_get() {
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -q --no-install-recommends "$@"
}
# The files and folders on the machine whose paths name the program (its own and the system's).
snapshot() {
    find /usr /etc /var /opt /srv -xdev \
        \( -path /var/cache -o -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/log/apt -o -path /var/tmp \) \
        -prune -o -ipath '*scale*' -print 2>/dev/null | sort
}
records() { od -An -tu4 -j4 -N4 "$1" | tr -d ' '; }
checksums() { sha256sum "$data/Products.DBF" "$data/Protocol.DBF" "$ini"; }
owner_mode() { stat -c '%U:%G %a' "$1"; }
as_user() { setpriv --reuid="$user" --regid="$user" --init-groups -- "$@"; }
expect_owner_mode() {
    [ "$(owner_mode "$1")" = "$2" ] || fail "$1 is $(owner_mode "$1"), expected $2"
}
# The version text in a program's version block.
block_version() {
    objcopy --dump-section .scales_version="$work/block" "$1" "$work/copy" \
        || fail "no version block in $1"
    rm -f "$work/copy"
    # Each entry is its path followed at once by its value, ended by a zero byte.
    tr '\0' '\n' <"$work/block" | grep -a -o 'FileVersion[0-9.]*' | sed 's/^FileVersion//'
}
# package <folder>: builds the package of the build folder's version into the folder, prints its path.
# cpack packs what the build made, so the build comes first.
package() {
    mkdir -p "$1"
    cmake --build "$build" >"$1/build.log" 2>&1 || { cat "$1/build.log" >&2; fail "the build failed"; }
    (cd "$build" && cpack -G DEB -B "$1" >"$1/cpack.log" 2>&1) || { cat "$1/cpack.log" >&2; fail "cpack failed"; }
    ls "$1"/scales_*_amd64.deb
}

before=$(snapshot)

echo "== Building and checking the package"
deb1=$(package "$work/v1")
version=$(dpkg-deb -f "$deb1" Version)
[ "$deb1" = "$work/v1/scales_${version}_amd64.deb" ] || fail "unexpected file name $deb1"
lintian --allow-root --fail-on error,warning "$deb1" || fail "lintian reports errors or warnings"
mkdir "$work/tree"
dpkg-deb -x "$deb1" "$work/tree"
for f in usr/lib/scales/scales usr/bin/scales-empty-tables usr/bin/scales-import-data usr/bin/scales-demo-data usr/bin/scale-sim \
    usr/bin/scales-db; do
    [ -x "$work/tree/$f" ] || fail "$f is not in the package"
    ! readelf -S "$work/tree/$f" | grep -q '\.debug_info\|\.symtab' || fail "$f is not stripped"
done
for f in usr/lib/scales/SumReport.fr3 usr/lib/scales/DetReport.fr3 usr/share/applications/scales.desktop \
    usr/share/icons/hicolor/scalable/apps/scales.svg usr/share/metainfo/scales.metainfo.xml \
    usr/share/doc/scales/copyright usr/share/doc/scales/changelog.gz usr/share/man/man1/scales.1.gz \
    usr/share/man/man1/scales-import-data.1.gz usr/share/man/man1/scales-db.1.gz; do
    [ -s "$work/tree/$f" ] || fail "$f is not in the package"
done
[ "$(block_version "$work/tree/usr/lib/scales/scales")" = "$version" ] \
    || fail "the program's version block says $(block_version "$work/tree/usr/lib/scales/scales"), the package $version"
depends=$(dpkg-deb -f "$deb1" Depends)
for dep in libqt6sql6-sqlite libqt6gui6 libqt6printsupport6 libqt6widgets6 libqt6serialport6 libsqlite3-0 adduser; do
    [[ ", $depends," == *", $dep"[\ ,]* ]] || fail "Depends lacks $dep: $depends"
done
# A server store is optional: the package never pulls in a database server.
[[ ", $depends," != *postgresql* ]] || fail "Depends names a database server: $depends"
[[ ", $(dpkg-deb -f "$deb1" Recommends)," == *", libqt6sql6-psql"[\ ,]* ]] || fail "Recommends lacks libqt6sql6-psql"

echo "== Installing $version with apt"
apt_get install "$deb1" >"$work/apt1.log" 2>&1 || { cat "$work/apt1.log" >&2; fail "apt could not install the package"; }
dpkg -L scales | sort >"$work/listed"
getent group "$group" >/dev/null || fail "no group $group"
expect_owner_mode "$data" "root:root 755"
expect_owner_mode "$data/Products.DBF" "root:$group 664"
expect_owner_mode "$data/Protocol.DBF" "root:$group 664"
expect_owner_mode "$ini" "root:$group 664"
expect_owner_mode "$logs/scales_COMOut.log" "root:$group 664"
expect_owner_mode "$(dirname "$ini")" "root:root 755"
expect_owner_mode "$logs" "root:root 755"
[ "$(readlink -f /usr/lib/scales/Data)" = "$data" ] || fail "/usr/lib/scales/Data does not lead to $data"

echo "== An operator: the demonstration data through the import, then a weighing"
home=$work/home
useradd --no-create-home --home-dir "$home" --shell /bin/sh --groups "$group,dialout" "$user"
user_made=1
install -d -o "$user" -g "$user" "$home"
# Members write the tables, the settings and the logs, and nothing else there.
for dir in "$data" /etc/scales "$logs" /usr/lib/scales /var/lib/scales; do
    ! as_user touch "$dir/intruder" 2>/dev/null || fail "a member of $group could create a file in $dir"
done
as_user scales-demo-data "$home/old" >/dev/null || fail "scales-demo-data failed"
scales-import-data "$home/old" || fail "the import of a data folder failed"
expect_owner_mode "$data/Protocol.DBF" "root:$group 664"
rows=$(records "$data/Protocol.DBF")
[ "$rows" -gt 0 ] || fail "the import left an empty journal"
cmp -s "$home/old/Protocol.DBF" "$data/Protocol.DBF" || fail "the imported journal differs from its source"
# A second import would replace rows: refused, nothing changed.
sum=$(sha256sum "$data/Protocol.DBF")
if scales-import-data "$home/old" 2>"$work/refused"; then fail "an import over tables with rows was not refused"; fi
grep -q -- '--replace' "$work/refused" || fail "the refusal does not say how to replace: $(cat "$work/refused")"
[ "$(sha256sum "$data/Protocol.DBF")" = "$sum" ] || fail "a refused import changed the journal"

mkfifo "$work/sim.in"
chmod 0644 "$work/sim.in"
sleep infinity >"$work/sim.in" &
pids+=($!)
# Started as a simple command, so that its id is the simulator's own (setpriv execs it).
setpriv --reuid="$user" --regid="$user" --init-groups -- scale-sim --link "$home/scale" <"$work/sim.in" >"$work/sim.out" 2>&1 &
pids+=($!)
sim() { echo "$*" >"$work/sim.in"; }
for _ in $(seq 100); do
    [ -L "$home/scale" ] && break
    sleep 0.1
done
[ -L "$home/scale" ] || fail "the simulator did not start: $(cat "$work/sim.out")"
# The operator's settings, written through the link beside the program.
as_user sh -c "printf '[Connection]\r\nCOMPort=%s\r\n' '$home/scale' >/usr/lib/scales/scales.ini" \
    || fail "a member of $group could not write the settings"
grep -q "COMPort=$home/scale" "$ini" || fail "the settings did not reach $ini"

ini_inode=$(stat -c %i "$ini")

cp "$driver" "$work/driver.so"
chmod 0644 "$work/driver.so"
(cd "$home" && exec env HOME="$home" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen LD_PRELOAD="$work/driver.so" \
    setpriv --reuid="$user" --regid="$user" --init-groups -- /usr/bin/scales /L) >"$work/scales.log" 2>&1 &
program=$!
pids+=($program)
# The weighing window opens, asks the scale's model and loads the product; then each load on the
# pan that settles is a final result. Tried again while the program is still starting.
weighed() { [ "$(records "$data/Protocol.DBF")" -gt "$rows" ]; }
for _ in $(seq 8); do
    kill -0 "$program" 2>/dev/null || break
    sim unload
    sim new
    sim place 150
    sleep 1.5
    sim settle
    for _ in $(seq 25); do
        weighed && break 2
        sleep 0.1
    done
done
[ "$(records "$data/Protocol.DBF")" -gt "$rows" ] \
    || fail "no weighing was written; the program said: $(cat "$work/scales.log"); the simulator: $(cat "$work/sim.out")"
[ -s "$logs/scales_COMOut.log" ] && [ -s "$logs/scales_COMIn.log" ] || fail "the exchange logs were not written in $logs"
kill "$program"
wait "$program" 2>/dev/null || true
# The program saved its connection settings (the driver pressed "Сохранить") into the file itself:
# the folder is root's, so there is no temporary file beside it and no new file behind the link.
grep -q '^BaudRate=' "$ini" || fail "the program did not save its settings: $(cat "$ini")"
grep -q "^COMPort=$home/scale" "$ini" || fail "saving the settings lost the port: $(cat "$ini")"
[ "$(stat -c %i "$ini")" = "$ini_inode" ] || fail "the settings file was replaced, not written"
[ -L /usr/lib/scales/scales.ini ] || fail "the link to the settings file was replaced"
[ "$(ls -A /etc/scales)" = scales.ini ] || fail "/etc/scales holds more than the settings: $(ls -A /etc/scales)"
expect_owner_mode "$ini" "root:$group 664"
rows=$(records "$data/Protocol.DBF")
kept=$(checksums)
echo "journal rows: $rows"

echo "== Upgrading to a rebuilt package of a higher version"
next=$(echo "$version" | awk -F. -v OFS=. '{ $NF = $NF + 1; print }')
version_changed=1
cmake -S "$src" -B "$build" -DSCALES_VERSION_ONCE="$next" >/dev/null
deb2=$(package "$work/v2")
[ "$(dpkg-deb -f "$deb2" Version)" = "$next" ] || fail "the rebuilt package is not version $next"
apt_get install "$deb2" >"$work/apt2.log" 2>&1 || { cat "$work/apt2.log" >&2; fail "apt could not upgrade"; }
[ "$(dpkg-query -W -f='${Version}' scales)" = "$next" ] || fail "the installed version is not $next"
[ "$(block_version /usr/lib/scales/scales)" = "$next" ] || fail "the installed program is not version $next"
[ "$(checksums)" = "$kept" ] || fail "the upgrade changed the tables or the settings"
expect_owner_mode "$data/Protocol.DBF" "root:$group 664"
expect_owner_mode "$ini" "root:$group 664"

echo "== Removing, then purging"
apt_get remove scales >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "apt could not remove"; }
[ ! -e /usr/lib/scales/scales ] || fail "remove left the program"
[ "$(checksums)" = "$kept" ] || fail "remove changed the tables or the settings"
apt_get purge scales >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "apt could not purge"; }
grep '^scales:' "$work/purge.log"
grep -q "$data holds rows and is kept" "$work/purge.log" || fail "purge did not say where the data stays"
[ "$(sha256sum "$data/Products.DBF" "$data/Protocol.DBF")" = "$(echo "$kept" | head -2)" ] \
    || fail "purge changed the kept tables"
[ "$(records "$data/Protocol.DBF")" = "$rows" ] || fail "the journal lost rows"
for path in /etc/scales "$logs"; do
    [ ! -e "$path" ] || fail "purge left $path"
done
getent group "$group" >/dev/null || fail "purge removed the group of the kept data"
while read -r path; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    grep -qxF "$path" <<<"$before" || [ -d "$path" ] || fail "purge left the package's $path"
done <"$work/listed"
# The data kept, and beside it the note that the package made the group (a later purge removes it).
expected=$(printf '%s\n' "$before" /var/lib/scales /var/lib/scales/.group-made "$data" "$data/Products.DBF" \
    "$data/Protocol.DBF" | sed '/^$/d' | sort)
diff <(echo "$expected") <(snapshot) || fail "the machine holds other files of the package than the kept data"

echo "== A fresh installation purged at once leaves nothing"
rm -rf /var/lib/scales
groupdel "$group"
apt_get install "$deb2" >"$work/apt3.log" 2>&1 || { cat "$work/apt3.log" >&2; fail "apt could not install again"; }
[ "$(records "$data/Protocol.DBF")" = 0 ] || fail "a fresh installation's journal is not empty"
apt_get purge scales >"$work/purge2.log" 2>&1 || { cat "$work/purge2.log" >&2; fail "apt could not purge"; }
! getent group "$group" >/dev/null || fail "purge left the group it made"
diff <(echo "$before") <(snapshot) || fail "the machine is not as it was before the installation"
echo "PASSED"
