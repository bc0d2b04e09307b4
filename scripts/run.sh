#!/usr/bin/env bash
# Builds and runs the main job: the host shell loads the report module KTVR08C.so and runs the demo
# session (examples/demo.kvs) on a freshly seeded demo database, in a demo installation of the chosen
# language (simplified Chinese by default). Arguments:
#   bash scripts/run.sh [--lang chs|cht|eng] [my-session.kvs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
lang=chs
if [[ "${1:-}" == "--lang" ]]; then
    lang="${2:-}"
    shift 2 || true
fi
case "$lang" in
chs) codepage=936 ;;
cht) codepage=950 ;;
eng) codepage=437 ;;
*)
    echo "run.sh: unknown language \"$lang\" (chs, cht or eng)" >&2
    exit 2
    ;;
esac
bash "$root/scripts/install-deps.sh"
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default --target kvx-host KTVR08C Qvlanguage
bin="$root/build/default/bin"

# The client installation: its configuration names the user interface's code page, which chooses the
# language files under MultiLanguage/ (CHS, CHT, ENG); the registry file points at it.
install="$root/build/default/demo-install-$lang"
mkdir -p "$install"
ln -sfn "$root/examples/install/MultiLanguage" "$install/MultiLanguage"
printf '[CodePage]\r\nUICodePage=%s\r\n' "$codepage" >"$install/MarshalC.ini"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\KVX\\Marshal]\r\n"ClientPath"="%s"\r\n' \
    "$install" >"$install/registry.reg"
export KVX_REGISTRY="$install/registry.reg"

exec "$bin/kvx-host" --db "$root/build/default/demo-host.db" --seed "$root/outside/host/sql/demo.sql" \
    --script "${1:-$root/examples/demo.kvs}"
