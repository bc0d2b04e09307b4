#!/usr/bin/env bash
# Builds and runs the main job: the host shell loads the report module KTVR08C.so and runs the demo
# session (examples/demo.kvs) on a freshly seeded demo database, in a demo installation of the chosen
# language (simplified Chinese by default), then a job whose user is told by a system message
# (examples/notified-job.kvs); the application server produces the jobs, and the host shows the user's
# system messages. Arguments:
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
cmake --build --preset default --target kvx-host KTVR08C Qvlanguage ReportCounterS KTVR08S QueueManagerC kvx-appweb kvx-appserver
bin="$root/build/default/bin"

# The client installation of that language (its configuration chooses the language files).
export KVX_REGISTRY="$(bash "$root/scripts/demo-install.sh" "$lang")"
# The in-process application server keeps its condition schemes and requests here.
# A fresh one for every demo, so that what the server produces at the end is this session's jobs.
export KVX_APPSERVER_DB="$root/build/default/demo-appserver.db"
rm -f "$KVX_APPSERVER_DB" "$KVX_APPSERVER_DB-wal" "$KVX_APPSERVER_DB-shm"

host_db="$root/build/default/demo-host.db"

# The application server's web side (its web report site) on a free port for this run, reading the
# server's requests and the demo database; stopped when the session ends. The demo database's web
# report configuration is pointed at it (without it the site stays the demo's unreachable default).
seed="$root/outside/host/sql/demo.sql"
web_out="$root/build/default/demo-appweb.out"
"$bin/kvx-appweb" --port 0 --store "$KVX_APPSERVER_DB" --erp-db "$host_db" >"$web_out" 2>&1 &
web_pid=$!
trap 'kill "$web_pid" 2>/dev/null; wait "$web_pid" 2>/dev/null || true' EXIT
site=""
for _ in $(seq 100); do
    site="$(grep -o '127\.0\.0\.1:[0-9]*' "$web_out" | head -n 1 || true)"
    [[ -n "$site" ]] || ! kill -0 "$web_pid" 2>/dev/null && break
    sleep 0.05
done
if [[ -n "$site" ]]; then
    seed="$root/build/default/demo-seed.sql"
    { cat "$root/outside/host/sql/demo.sql"
      echo "UPDATE CMSMA SET MA002 = 'http://$site' WHERE MA001 = 'WebReportSite';"; } >"$seed"
else
    echo "run.sh: the web report site did not start (see $web_out)" >&2
fi

"$bin/kvx-host" --db "$host_db" --seed "$seed" --language "${lang^^}" --script "${1:-$root/examples/demo.kvs}"
"$bin/kvx-host" --db "$host_db" --script "$root/examples/notified-job.kvs"

# The jobs the session submitted are produced by the application server: every run due now (the queued
# job, and the periodic job's runs whose moment has passed) from the demo database into the report
# folder; then its run history and the jobs still waiting for their next run.
report_dir="$root/build/default/demo-reports"
echo "== the application server produces the submitted jobs"
# The server writes its notices in the installation's language.
KVX_ERP_DB="$host_db" "$bin/kvx-appserver" --db "$KVX_APPSERVER_DB" --library-dir "$bin" \
    --report-dir "$report_dir" --notice-language "$lang" produce --until-idle
"$bin/kvx-appserver" --db "$KVX_APPSERVER_DB" runs
"$bin/kvx-appserver" --db "$KVX_APPSERVER_DB" jobs

# The user of the notified job reads the system message the server left when it produced the job; the
# host marks it read, so that it is shown once.
echo "== the host shows the system messages of user DS"
"$bin/kvx-host" --db "$host_db" --messages DS

# The user's own jobs as the host lists them (kvx-host --jobs DS --gui shows them in the jobs window).
echo "== the host lists the jobs of user DS"
"$bin/kvx-host" --db "$host_db" --jobs DS
