#!/usr/bin/env bash
# Fails when a text of the windows has no English: lupdate refreshes a copy of the .ts from the
# sources, then no entry may be unfinished (a new or changed text) or left over (a text gone from
# the sources), and no English text may hold Japanese (a text copied over untranslated).
# Usage: scripts/check-translations.sh LUPDATE TS_FILE LUPDATE_ARGS...
set -euo pipefail
lupdate=${1:?usage: check-translations.sh LUPDATE TS_FILE LUPDATE_ARGS...}
ts=${2:?usage: check-translations.sh LUPDATE TS_FILE LUPDATE_ARGS...}
shift 2

work=$(mktemp -d "${TMPDIR:-/tmp}/qmx5-ts.XXXXXX")
trap 'rm -rf "$work"' EXIT
copy=$work/$(basename "$ts")
cp "$ts" "$copy"
# Entries of texts gone from the sources stay, marked, so that they can be reported.
args=()
for arg in "$@"; do
    [[ $arg == -no-obsolete ]] || args+=("$arg")
done
"$lupdate" "${args[@]}" -ts "$copy" >"$work/lupdate.log" 2>&1 || {
    cat "$work/lupdate.log" >&2
    exit 1
}
status=0
# The sources of the entries lupdate left unfinished, one per line.
if grep -q 'type="unfinished"' "$copy"; then
    echo "check-translations: texts without English (run the qmx_lupdate target, then translate):" >&2
    grep -B2 'type="unfinished"' "$copy" | grep '<source>' >&2 || true
    status=1
fi
if LC_ALL=C.UTF-8 grep -P '<translation[^>]*>.*[\x{3000}-\x{30FF}\x{3400}-\x{9FFF}\x{FF00}-\x{FFEF}]' "$copy" >"$work/japanese"; then
    echo "check-translations: English texts holding Japanese:" >&2
    cat "$work/japanese" >&2
    status=1
fi
if grep -Eq 'type="(vanished|obsolete)"' "$copy"; then
    echo "check-translations: entries of texts the sources no longer have (run the qmx_lupdate target):" >&2
    grep -E -B2 'type="(vanished|obsolete)"' "$copy" | grep '<source>' >&2 || true
    status=1
fi
exit $status
