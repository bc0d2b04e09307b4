#!/usr/bin/env bash
# Takes a picture of the report form (its periodic page, its recipient and scheme dialogs too) as the Qt backend shows it, without a display (Qt's offscreen
# platform): the host shell opens the form on a freshly seeded demo database and saves its window, once
# for each language of the demo installation (simplified Chinese, traditional Chinese, English).
#   bash scripts/screenshots.sh [output folder]    (default: docs/screenshots)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/docs/screenshots}"
cd "$root"
cmake --preset default >/dev/null
if ! grep -q '^KVX_QT_BACKEND:BOOL=ON' build/default/CMakeCache.txt; then
    echo "screenshots.sh: the Qt backend is not built (install qt6-base-dev, see scripts/packages.txt)" >&2
    exit 1
fi
cmake --build --preset default --target kvx-host KTVR08C kvrt_qt Qvlanguage ReportCounterS
mkdir -p "$out"
bin="$root/build/default/bin"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for lang in chs cht eng; do
    picture="$out/ktvr08-report-options-$lang.png"
    KVX_REGISTRY="$(bash "$root/scripts/demo-install.sh" "$lang")" QT_QPA_PLATFORM=offscreen \
        KVX_APPSERVER_DB="$root/build/default/demo-appserver.db" \
        "$bin/kvx-host" --db "$root/build/default/demo-host.db" --seed "$root/outside/host/sql/demo.sql" \
        --language "${lang^^}" --gui --screenshot "$picture" >/dev/null
    echo "$picture"
    # The recipient dialog of the job's completion notification, opened from the form's system page.
    picture="$out/ktvr08-recipients-$lang.png"
    KVX_REGISTRY="$(bash "$root/scripts/demo-install.sh" "$lang")" QT_QPA_PLATFORM=offscreen \
        KVX_APPSERVER_DB="$root/build/default/demo-appserver.db" \
        "$bin/kvx-host" --db "$root/build/default/demo-host.db" --gui --script "$root/examples/recipients-dialog.kvs" \
        --screenshot "$picture" >/dev/null
    echo "$picture"
    # The dialog that saves a scheme, with its date-rule lists.
    picture="$out/ktvr08-scheme-$lang.png"
    KVX_REGISTRY="$(bash "$root/scripts/demo-install.sh" "$lang")" QT_QPA_PLATFORM=offscreen \
        KVX_APPSERVER_DB="$root/build/default/demo-appserver.db" \
        "$bin/kvx-host" --db "$root/build/default/demo-host.db" --gui --script "$root/examples/scheme-dialog.kvs" \
        --screenshot "$picture" >/dev/null
    echo "$picture"
    # The periodic page of the job form, filled in for a weekly job whose dates follow its runs.
    picture="$out/ktvr08-periodic-$lang.png"
    (cd "$tmp" && KVX_REGISTRY="$(bash "$root/scripts/demo-install.sh" "$lang")" QT_QPA_PLATFORM=offscreen \
        KVX_APPSERVER_DB="$root/build/default/demo-appserver.db" \
        "$bin/kvx-host" --db "$root/build/default/demo-host.db" --gui --script "$root/examples/periodic-page.kvs" \
        >/dev/null && mv periodic-page.png "$picture")
    echo "$picture"
done
# The jobs window of user DS, over the jobs a demo session submitted (scripts/run.sh), one of them paused
# and one run asked for at once.
cmake --build --preset default --target kvx-appserver KTVR08S kvx_host_gui
store="$tmp/jobs-appserver.db"
registry="$(bash "$root/scripts/demo-install.sh" chs)"
KVX_REGISTRY="$registry" KVX_APPSERVER_DB="$store" "$bin/kvx-host" --db "$tmp/host.db" \
    --seed "$root/outside/host/sql/demo.sql" --script "$root/examples/demo.kvs" >/dev/null
KVX_ERP_DB="$tmp/host.db" "$bin/kvx-appserver" --db "$store" --library-dir "$bin" --report-dir "$tmp/Report" \
    produce --until-idle >/dev/null
jobs=($("$bin/kvx-appserver" --db "$store" jobs DS | awk 'NR > 1 { print $1 }'))
if (( ${#jobs[@]} > 0 )); then
    "$bin/kvx-appserver" --db "$store" run-now "${jobs[0]}" >/dev/null
    KVX_ERP_DB="$tmp/host.db" "$bin/kvx-appserver" --db "$store" --library-dir "$bin" --report-dir "$tmp/Report" \
        produce --until-idle >/dev/null
    "$bin/kvx-appserver" --db "$store" pause "${jobs[0]}" >/dev/null
fi
picture="$out/host-jobs.png"
KVX_REGISTRY="$registry" KVX_APPSERVER_DB="$store" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
    "$bin/kvx-host" --db "$tmp/host.db" --gui --jobs DS --screenshot "$picture" >/dev/null
echo "$picture"

