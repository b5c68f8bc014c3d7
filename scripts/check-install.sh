#!/usr/bin/env bash
# Checks an installed copy as its users meet it: every file in place, the manual pages readable,
# QMX5E finding its shipped files and keeping its settings in the user's configuration folder
# under any prefix (beside the program only for a copy of it that was not installed), and the
# other programs starting.
# Usage: scripts/check-install.sh BUILD_DIR      install the build into a temporary prefix first
#        scripts/check-install.sh --tree PREFIX  check an installed tree (an unpacked package)
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/qmx5-install.XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# Another user runs the installed copy below: the folders on the way must let them in.
chmod 755 "$work"

if [[ ${1:-} == --tree ]]; then
    prefix=$(cd "${2:?usage: check-install.sh --tree PREFIX}" && pwd)
else
    build=$(cd "${1:?usage: check-install.sh BUILD_DIR}" && pwd)
    prefix=$work/prefix
    cmake --install "$build" --prefix "$prefix" >"$work/install.log"
fi

fail() {
    echo "check-install: $*" >&2
    exit 1
}

# ---- the files -------------------------------------------------------------------------------
id_prefix=$(sed -n 's/^Icon=\(.*\)\.qmx5e$/\1/p' "$prefix"/share/applications/*.qmx5e.desktop)
[[ -n $id_prefix ]] || fail "no menu entry of QMX5E in $prefix/share/applications"
pages=(QMX5E kznSetupMenu qmx5 qmx5-sim)
expected=(bin/QMX5E bin/qmx5 bin/qmx5-sim bin/kznSetupMenu
    share/qmx5e/chimes.wav share/qmx5e/qmx5e.png share/qmx5e/installed
    share/qmx5e/translations/qmx5e_en.qm
    share/doc/qmx5/copyright share/doc/qmx5/changelog.Debian.gz
    "share/applications/$id_prefix.qmx5e.desktop" "share/metainfo/$id_prefix.qmx5e.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$id_prefix.qmx5e.svg")
for page in "${pages[@]}"; do
    expected+=("share/man/man1/$page.1.gz")
done
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x$size/apps/$id_prefix.qmx5e.png")
done
for file in "${expected[@]}"; do
    [[ -f $prefix/$file ]] || fail "missing $file"
done
# The install menu belongs on a medium: no entry in the desktop's list of applications.
if compgen -G "$prefix/share/applications/*kznsetupmenu*" >/dev/null; then
    fail "the install menu has a menu entry: $(ls "$prefix"/share/applications/)"
fi
for program in QMX5E qmx5 qmx5-sim kznSetupMenu; do
    [[ -x $prefix/bin/$program ]] || fail "bin/$program is not executable"
done

# The pages must render without a warning (an unknown macro, a broken escape).
if command -v groff >/dev/null; then
    for page in "${pages[@]}"; do
        out=$(gzip -dc "$prefix/share/man/man1/$page.1.gz" | groff -man -Tutf8 -ww -z 2>&1)
        [[ -z $out ]] || fail "man page $page: $out"
    done
fi
# The pages are made of every --help: the options of the simulator, each command of qmx5.
gzip -dc "$prefix/share/man/man1/qmx5-sim.1.gz" | grep -q '^\\fB\\-\\-listen' ||
    fail "man page qmx5-sim lacks its options"
for command in ANALYZE "TABLE CHECK" SEND REGISTER; do
    gzip -dc "$prefix/share/man/man1/qmx5.1.gz" | grep -q "^\.SH \"QMX5 $command\"" ||
        fail "man page qmx5 lacks the command $command"
done
for option in serial baud force; do
    gzip -dc "$prefix/share/man/man1/qmx5.1.gz" | grep -q '^\\fB\\-\\-'"$option" ||
        fail "man page qmx5 lacks the option --$option"
done
# Headings are short: a note in brackets after one is a paragraph of its own.
if gzip -dc "$prefix/share/man/man1/qmx5-sim.1.gz" | grep -q '^\.SH .*('; then
    fail "man page qmx5-sim has a paragraph for a heading"
fi
gzip -dc "$prefix/share/man/man1/kznSetupMenu.1.gz" | grep -q '^\.SH "MEDIUM LAYOUT"' ||
    fail "man page kznSetupMenu does not say how a medium is laid out"
if ! command -v groff >/dev/null; then
    echo "check-install: groff is missing, the man pages were not rendered"
fi

# ---- QMX5E: its files and its settings --------------------------------------------------------
# Runs the installed QMX5E (or PROGRAM) offscreen as USER (a name) with a home of its own, until
# it has reported its files; then asks it to stop as a session's end does, which closes the
# window and saves the settings. Its own temporary folder keeps its single-instance socket apart
# from any other copy on the machine.
run_tool() {
    local who=$1 home=$2 log=$3 program=${4:-$prefix/bin/QMX5E}
    local tmp=$home/tmp
    mkdir -p "$tmp"
    local env=(env -i "HOME=$home" "TMPDIR=$tmp" "PATH=/usr/bin:/bin" "USER=qmx5-check-$who"
        QT_QPA_PLATFORM=offscreen "QT_LOGGING_RULES=qmx.files.info=true"
        "QT_MESSAGE_PATTERN=%{message}"
        "ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}")
    if [[ $who == other ]]; then
        chown -R 65534:65534 "$home"
        setpriv --reuid=65534 --regid=65534 --clear-groups "${env[@]}" "$program" >"$log" 2>&1 &
    else
        "${env[@]}" "$program" >"$log" 2>&1 &
    fi
    local pid=$!
    pids+=("$pid")
    for _ in $(seq 300); do
        grep -q '^icon:' "$log" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    grep -q '^icon:' "$log" || { cat "$log"; fail "QMX5E did not start"; }
    # Quit only once the window is up, as a session does.
    sleep 1
    kill -TERM "$pid"
    local status=0
    wait "$pid" || status=$?
    ((status == 0)) || { cat "$log"; fail "QMX5E ended with status $status after SIGTERM"; }
}

expect_line() {
    local log=$1 line=$2
    grep -qxF "$line" "$log" || { cat "$log"; fail "QMX5E did not report '$line'"; }
}

check_files_reported() {
    expect_line "$1" "chime: $prefix/share/qmx5e/chimes.wav"
    expect_line "$1" "icon: $prefix/share/qmx5e/qmx5e.png"
}

# An installed copy, under any prefix, keeps each user's settings in their configuration folder
# and writes nothing among its files, whether or not it could. Root may write anywhere; another
# user is tried as well when the check runs as root.
check_installed_settings() {
    local who=$1 home=$2 log=$3
    mkdir -p "$home"
    run_tool "$who" "$home" "$log"
    check_files_reported "$log"
    local ini=$home/.config/qmx5e/QMX5E.ini
    expect_line "$log" "settings: $ini"
    [[ -f $ini ]] || fail "no settings file in the configuration folder: $ini"
    grep -q '^\[TCP/IP\]' "$ini" || fail "$ini holds no settings"
    [[ ! -e $prefix/bin/QMX5E.ini ]] || fail "settings were written into $prefix/bin"
}
check_installed_settings self "$work/home-self" "$work/self.log"
if [[ $(id -u) -eq 0 ]]; then
    check_installed_settings other "$work/home-other" "$work/other.log"
fi

# The program copied on its own (a portable copy, not installed) keeps them beside it.
mkdir -p "$work/portable" "$work/home-portable"
cp "$prefix/bin/QMX5E" "$work/portable/"
run_tool self "$work/home-portable" "$work/portable.log" "$work/portable/QMX5E"
expect_line "$work/portable.log" "settings: $work/portable/QMX5E.ini"
[[ -f $work/portable/QMX5E.ini ]] || fail "no settings file beside the portable copy"
[[ ! -e $work/home-portable/.config/qmx5e ]] || fail "a portable copy made a configuration folder"

# ---- the other programs start -----------------------------------------------------------------
"$prefix/bin/qmx5" --help >/dev/null || fail "qmx5 --help failed"
"$prefix/bin/qmx5-sim" --listen 127.0.0.1:0 >"$work/sim.log" 2>&1 &
sim=$!
pids+=("$sim")
port=""
for _ in $(seq 100); do
    port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim.log")
    [[ -n $port ]] && break
    sleep 0.1
done
[[ -n $port ]] || { cat "$work/sim.log"; fail "qmx5-sim did not listen"; }
answer=$("$prefix/bin/qmx5" send --host 127.0.0.1 --port "$port" Ver)
grep -q 'Ver' <<<"$answer" || fail "qmx5 send Ver got: $answer"
# The installed QMX5E connects at its start and greets the board with "Ver".
home=$work/home-connect
mkdir -p "$home/tmp"
chmod 700 "$home/tmp"
printf '[TCP/IP]\r\nHost____=127.0.0.1\r\nPort____=%s\r\n' "$port" >"$home/QMX5E.ini"
seen=$(wc -l <"$work/sim.log")
env -i "HOME=$home" "TMPDIR=$home/tmp" "XDG_RUNTIME_DIR=$home/tmp" "PATH=/usr/bin:/bin" \
    QT_QPA_PLATFORM=offscreen QMX5E_DEMO=1 \
    "QMX5E_INI=$home/QMX5E.ini" "ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}" \
    "$prefix/bin/QMX5E" >"$work/connect.log" 2>&1 &
tool=$!
pids+=("$tool")
greeted=""
for _ in $(seq 100); do
    tail -n +"$((seen + 1))" "$work/sim.log" | grep -q '^rx: .*Ver' && { greeted=yes; break; }
    sleep 0.1
done
[[ -n $greeted ]] || { cat "$work/connect.log" "$work/sim.log"; fail "QMX5E did not connect"; }
kill -TERM "$tool"
{ wait "$tool"; } 2>/dev/null || true
kill "$sim"
wait "$sim" 2>/dev/null || true

menu_home=$work/home-menu
mkdir -p "$menu_home"
env HOME="$menu_home" QT_QPA_PLATFORM=offscreen "$prefix/bin/kznSetupMenu" >"$work/menu.log" 2>&1 &
menu=$!
pids+=("$menu")
sleep 2
kill -0 "$menu" 2>/dev/null || { cat "$work/menu.log"; fail "kznSetupMenu did not stay up"; }
kill "$menu"
wait "$menu" 2>/dev/null || true

echo "check-install: $prefix is complete; QMX5E found its files and kept its settings in ~/.config/qmx5e (beside a portable copy)"
