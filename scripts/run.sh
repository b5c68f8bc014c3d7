#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and starts QMX5E.
# With no board configured (no settings file yet, or one that points at this machine) the
# simulated board qmx5-sim is started on loopback in its demo mode, so the tool can connect and
# learn codes without hardware. Without a display the tool runs under Xvfb for a few seconds and
# a screenshot is written instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target QMX5E qmx5-sim qmx5

bin=$PWD/build/release
tool=$bin/tool/shell/QMX5E
sim=$bin/sim/qmx5-sim
ini=${QMX5E_INI:-$tool.ini}
export QMX5E_INI=$ini

if [[ ! -f $ini ]]; then
    # Only the board's address is written; every other key takes its default and the tool
    # writes the full file when it closes.
    printf '[TCP/IP]\r\nHost____=127.0.0.1\r\nPort____=60000\r\n' >"$ini"
    echo "Wrote $ini: the tool talks to the simulated board on 127.0.0.1:60000."
fi

host=$(sed -n 's/^[Hh][Oo][Ss][Tt]____=\(.*\)$/\1/p' "$ini" | tr -d '\r' | tail -n 1)
port=$(sed -n 's/^[Pp][Oo][Rr][Tt]____=\(.*\)$/\1/p' "$ini" | tr -d '\r' | tail -n 1)
port=${port:-60000}

sim_pid=""
demo=""
cleanup() {
    [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null
    [[ -n $demo ]] && rm -rf "$demo"
    true
}
trap cleanup EXIT

case ${host:-} in
127.0.0.1 | localhost)
    echo "Starting the simulated board on 127.0.0.1:$port (demo mode; log: $bin/qmx5-sim.log)."
    "$sim" --listen "127.0.0.1:$port" --press-every 3000 >"$bin/qmx5-sim.log" 2>&1 &
    sim_pid=$!
    ;;
*)
    echo "Using the board at $host:$port from $ini."
    ;;
esac

if [[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
    "$tool"
else
    shot=$bin/qmx5e-screenshot.png
    echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running QMX5E under Xvfb for a few seconds."
    # QMX5E_DEMO makes the tool connect and switch learning on by itself, as a user would.
    # The demo learns codes and is ended by a signal, on which the tool keeps an unsaved table
    # as a recovery file. So it runs with a settings file and a data folder of its own, removed
    # when it ends: the user's settings less the last table file (the demo's codes never go
    # into, or beside, the user's table), and nothing is left behind.
    demo=$(mktemp -d)
    sed '/^[Cc][Ss][Vv][Ff][Ii][Ll][Ee]_=/d' "$ini" >"$demo/QMX5E.ini"
    QMX5E_DEMO=1 QMX5E_INI="$demo/QMX5E.ini" XDG_DATA_HOME="$demo/data" \
        xvfb-run -a -s "-screen 0 1280x800x24" sh -c \
        "'$tool' & pid=\$!; sleep 9; import -window root '$shot'; kill \$pid; wait \$pid 2>/dev/null || true"
    rm -rf "$demo"
    demo=""
    echo "Screenshot: $shot"
fi
