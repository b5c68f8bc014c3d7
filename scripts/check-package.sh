#!/usr/bin/env bash
# Builds the Debian package of a build folder and checks it: lintian's verdict, its metadata and
# dependencies, that those dependencies can be met from Debian 12 alone, its file list, the menu
# entry and the AppStream description, and that the programs it unpacks start and find their
# files.
# Usage: scripts/check-package.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:?usage: check-package.sh BUILD_DIR}" && pwd)

fail() {
    echo "check-package: $*" >&2
    exit 1
}

(cd "$build" && cpack -G DEB >"$build/cpack.log") || { cat "$build/cpack.log"; fail "cpack failed"; }
deb=$(ls -t "$build"/qmx5_*.deb | head -n 1)
echo "check-package: built $deb ($(du -k "$deb" | cut -f1) KiB)"

# ---- lintian ---------------------------------------------------------------------------------
# Debian's own check of what a package must carry and how: no error and no warning. What does
# not apply to this package is overridden inside it, each override under a comment with its
# reason.
command -v lintian >/dev/null || fail "lintian is missing (scripts/setup.sh installs it)"
if ! verdict=$(lintian --fail-on error,warning "$deb" 2>&1); then
    echo "$verdict" >&2
    fail "lintian found errors or warnings"
fi
overrides=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/lintian/overrides/qmx5 2>/dev/null || true)
awk '/^#/ { reason = 1; next } /^[^[:space:]]/ { if (!reason) bad = 1; reason = 0 } END { exit bad }' \
    <<<"$overrides" || fail "a lintian override without its reason: $overrides"
echo "check-package: lintian finds no error or warning"

# ---- metadata --------------------------------------------------------------------------------
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == qmx5 ]] || fail "package name $(field Package)"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "architecture $(field Architecture)"
[[ -n $(field Maintainer) && -n $(field Description) ]] || fail "no maintainer or description"
depends=$(field Depends)
# What the programs link (found by dpkg-shlibdeps) and what they load by name.
for needed in libqt6widgets6 libqt6network6 libqt6serialport6 libqt6printsupport6 libqt6gui6 \
    libqt6core6 libcanberra0 libc6 libstdc++6 fonts-ipafont-gothic; do
    [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] ||
        fail "Depends lacks $needed: $depends"
done
if grep -q 'libasan\|libubsan' <<<"$depends"; then
    fail "a sanitizer build was packaged: $depends"
fi

# ---- contents --------------------------------------------------------------------------------
contents=$(dpkg-deb --contents "$deb")
while read -r mode owner _ _ _ path; do
    [[ $owner == root/root ]] || fail "$path is owned by $owner"
    [[ $path == ./usr/* || $path == ./ ]] || fail "$path is outside /usr"
    if [[ $mode != l* && (${mode:5:1} == w || ${mode:8:1} == w) ]]; then
        fail "$path is writable by others than root ($mode)"
    fi
done <<<"$contents"
for path in usr/bin/QMX5E usr/bin/qmx5 usr/bin/qmx5-sim usr/bin/kznSetupMenu \
    usr/share/qmx5e/chimes.wav usr/share/qmx5e/installed usr/share/qmx5e/translations/qmx5e_en.qm \
    usr/share/man/man1/QMX5E.1.gz \
    usr/share/man/man1/kznSetupMenu.1.gz usr/share/man/man1/qmx5.1.gz \
    usr/share/man/man1/qmx5-sim.1.gz usr/share/doc/qmx5/README.md usr/share/doc/qmx5/copyright \
    usr/share/doc/qmx5/changelog.Debian.gz; do
    grep -q " \./$path\$" <<<"$contents" || fail "the package lacks /$path"
done
# Each program is one file: the package carries no library of its own.
if grep -q ' \./usr/lib/.' <<<"$contents"; then
    fail "the package carries a library: $(grep ' \./usr/lib/.' <<<"$contents")"
fi
# Installed programs carry no debugging symbols (they would triple the package).
root=$(mktemp -d "${TMPDIR:-/tmp}/qmx5-deb.XXXXXX")
trap 'rm -rf "$root"' EXIT
chmod 755 "$root"
dpkg-deb --extract "$deb" "$root"
if command -v readelf >/dev/null; then
    for program in QMX5E qmx5 qmx5-sim kznSetupMenu; do
        if readelf -S "$root/usr/bin/$program" | grep -q '\.debug_info'; then
            fail "$program is not stripped"
        fi
        if readelf -d "$root/usr/bin/$program" | grep -q 'RUNPATH\|RPATH'; then
            fail "$program looks for libraries in a private folder"
        fi
    done
fi

# ---- the desktop entry and AppStream ----------------------------------------------------------
for desktop in "$root"/usr/share/applications/*.desktop; do
    if command -v desktop-file-validate >/dev/null; then
        out=$(desktop-file-validate "$desktop" 2>&1) || fail "$(basename "$desktop"): $out"
        [[ -z $out ]] || fail "$(basename "$desktop"): $out"
    fi
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [[ -f $root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no icon $icon"
    program=$(sed -n 's/^Exec=//p' "$desktop")
    [[ -x $root/usr/bin/$program ]] || fail "$(basename "$desktop") starts $program, not in the package"
done
command -v desktop-file-validate >/dev/null || echo "check-package: desktop-file-validate is missing"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml ||
        fail "the AppStream description is not valid"
else
    echo "check-package: appstreamcli is missing"
fi

# ---- installable on Debian 12 ------------------------------------------------------------------
# apt resolves the package against an empty list of installed packages, as on a clean system:
# every dependency must come from the distribution's archive.
if compgen -G "/var/lib/apt/lists/*_Packages*" >/dev/null; then
    status=$(mktemp)
    if ! plan=$(apt-get --simulate --no-install-recommends -o Dir::State::status="$status" \
        install "$deb" 2>&1); then
        rm -f "$status"
        echo "$plan" >&2
        fail "apt cannot install the package on a clean system"
    fi
    rm -f "$status"
    grep -q '^Inst qmx5 ' <<<"$plan" || { echo "$plan" >&2; fail "apt would not install qmx5"; }
    echo "check-package: installs on a clean system with $(grep -c '^Inst ' <<<"$plan") packages"
else
    echo "check-package: no apt package lists, the clean-system install was not simulated"
fi

# ---- the unpacked programs start and find their files ------------------------------------------
bash scripts/check-install.sh --tree "$root/usr"
echo "check-package: $(basename "$deb") is complete"
