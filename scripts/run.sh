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
bash "$root/scripts/install-deps.sh"
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default --target kvx-host KTVR08C Qvlanguage ReportCounterS KTVR08S QueueManagerC
bin="$root/build/default/bin"

# The client installation of that language (its configuration chooses the language files).
export KVX_REGISTRY="$(bash "$root/scripts/demo-install.sh" "$lang")"
# The in-process application server keeps its condition schemes and requests here.
export KVX_APPSERVER_DB="$root/build/default/demo-appserver.db"

exec "$bin/kvx-host" --db "$root/build/default/demo-host.db" --seed "$root/outside/host/sql/demo.sql" \
    --language "${lang^^}" --script "${1:-$root/examples/demo.kvs}"
