#!/usr/bin/env bash
# The Debian packages as an administrator gets them: made with cpack, unpacked into a scratch root
# (dpkg-deb -x), and run from there alone: the demo session of the host shell with the report module,
# the application server producing its jobs, and the daemons starting and stopping. Nothing may come from
# the build folder: every program and library names only $ORIGIN as its library path, and the dynamic
# loader's record of the runs (LD_DEBUG) shows no file loaded from the build folder. Last, the systemd
# units pass systemd-analyze verify.
#   test_package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$(cd "$1" && pwd)"
src="$(cd "$2" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/kvx-package-XXXXXX")"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
unset LD_LIBRARY_PATH KVX_BIN_DIR KVX_REGISTRY KVX_APPSERVER_DB KVX_ERP_DB KVX_REPORT_DIR
export HOME="$work/home" XDG_DATA_HOME="$work/home/data"
mkdir -p "$HOME"

# The packages.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
root="$work/root"
for pkg in kvx-common kvx-server kvx-client; do
    deb="$(ls "$work/pkg/${pkg}_"*.deb 2>/dev/null | head -n 1)"
    [[ -n "$deb" ]] || fail "no package $pkg (made: $(ls "$work/pkg"))"
    dpkg-deb -x "$deb" "$root"
    dpkg-deb -e "$deb" "$work/control-$pkg"
done
# The server's configuration is kept over upgrades, and its maintainer scripts make the user and folders.
for f in /etc/kvx/appserver.conf /etc/kvx/appweb.conf; do
    grep -qx "$f" "$work/control-kvx-server/conffiles" || fail "$f is not a configuration file of kvx-server"
done
grep -q "adduser --system" "$work/control-kvx-server/postinst" || fail "kvx-server's postinst makes no user"
grep -q "^Depends:.*kvx-common" "$work/control-kvx-server/control" || fail "kvx-server does not depend on kvx-common"
for f in postinst prerm postrm; do sh -n "$work/control-kvx-server/$f" || fail "kvx-server's $f"; done
# Every library a package's files need is in the package, in kvx-common, or in a package it depends on.
depends() { sed -n 's/^Depends: //p' "$work/control-$1/control" | tr ',' '\n' | sed 's/ *(.*//; s/^ *//'; }
for pkg in kvx-common kvx-server kvx-client; do
    allowed="$( (depends "$pkg"; depends kvx-common) | sort -u)"
    for lib in $(for f in $(dpkg-deb -c "$work/pkg/${pkg}_"*.deb | awk '/^-/ {print $6}' | grep '/lib/kvx/'); do
        readelf -d "$root/$f" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; done | sort -u); do
        [[ -e "$root/usr/lib/kvx/$lib" ]] && continue
        owners="$(dpkg -S "*/$lib" 2>/dev/null | cut -d: -f1 | sort -u)"
        grep -qxFf <(echo "$allowed") <<<"$owners" || fail "$pkg needs $lib (of ${owners:-no package}) without depending on it"
    done
done

lib="$root/usr/lib/kvx"
for program in kvx-appserver kvx-appweb kvx-host; do
    [[ "$(readlink -f "$root/usr/bin/$program")" == "$lib/$program" ]] || fail "/usr/bin/$program is no link into /usr/lib/kvx"
done
# Every program and library: its library path is $ORIGIN alone, and what it needs of ours resolves
# beside it.
for elf in "$lib"/*; do
    [[ -f "$elf" ]] || continue
    path="$(readelf -d "$elf" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')"
    [[ -z "$path" || "$path" == '$ORIGIN' ]] || fail "$(basename "$elf") has the library path $path"
    if ldd "$elf" | grep -F -e "$build" -e "not found"; then fail "$(basename "$elf") resolves outside the package"; fi
    if ldd "$elf" | grep -E 'libkvrt' | grep -vqF "$lib/"; then fail "$(basename "$elf") takes the runtime from elsewhere"; fi
done

# The runs below record what the loader loads.
export LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld"

# The demo: the client installation of the package (its language files, the report's server library in
# the installation's work-library folder, the in-process application server named by the registry), the
# demo session on a seeded host database.
install="$work/install"
mkdir -p "$install/S_PKG" "$install/Data"
ln -s "$root/usr/share/kvx/MultiLanguage" "$install/MultiLanguage"
ln -s "$lib/KTVR08S.so" "$install/S_PKG/KTVR08S.so"
printf '[CodePage]\r\nUICodePage=936\r\n[Server Information]\r\nComputerName=127.0.0.1\r\nServerPort=7311\r\n' \
    >"$install/MarshalC.ini"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\KVX\\Marshal]\r\n"ClientPath"="%s"\r\n"ServerPath"="%s"\r\n\r\n[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]\r\n@="ReportCounterS.so"\r\n"Factory"="CreateAutomationObject"\r\n\r\n[HKEY_CLASSES_ROOT\\QueueManagerC.Class1]\r\n@="QueueManagerC.so"\r\n' \
    "$install" "$install" >"$install/registry.reg"
host_db="$work/host.db"
ln -s "$host_db" "$install/Data/KVX001.db"
export KVX_REGISTRY="$install/registry.reg" KVX_APPSERVER_DB="$work/appserver.db"
"$root/usr/bin/kvx-host" --db "$host_db" --seed "$src/outside/host/sql/demo.sql" \
    --script "$src/examples/demo.kvs" >"$work/demo.out" 2>&1 || { cat "$work/demo.out"; fail "the demo session failed"; }
grep -q "^shell open " "$work/demo.out" || { cat "$work/demo.out"; fail "the demo opened no report"; }

# The application server of the package produces the jobs the session submitted, with the report library
# beside it.
KVX_ERP_DB="$host_db" "$root/usr/bin/kvx-appserver" --db "$KVX_APPSERVER_DB" --report-dir "$work/reports" \
    produce --until-idle >"$work/produce.out" 2>&1 || { cat "$work/produce.out"; fail "produce failed"; }
grep -Eq "kvx-appserver: [1-9][0-9]* run\(s\) produced" "$work/produce.out" ||
    { cat "$work/produce.out"; fail "the server produced nothing"; }
[[ -n "$(ls "$work/reports")" ]] || fail "no report was written"

# The daemons start from the package, listen, and stop on SIGTERM.
start() { # name, then the program's arguments
    local name="$1"
    shift
    : >"$work/$name.out"
    "$@" --address 127.0.0.1 --port 0 >"$work/$name.out" 2>&1 &
    pids+=($!)
    for _ in $(seq 200); do
        grep -q "127\.0\.0\.1:[0-9]" "$work/$name.out" && return 0
        kill -0 "${pids[-1]}" 2>/dev/null || break
        sleep 0.05
    done
    cat "$work/$name.out"
    fail "$name did not start"
}
stop() {
    local pid="${pids[-1]}"
    kill -TERM "$pid"
    for _ in $(seq 200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$pid" 2>/dev/null && fail "a daemon did not stop on SIGTERM"
    wait "$pid" || fail "a daemon did not stop cleanly"
    unset 'pids[-1]'
}
start appserver "$root/usr/bin/kvx-appserver" --db "$KVX_APPSERVER_DB" --workers 1
stop
start appweb "$root/usr/bin/kvx-appweb" --store "$KVX_APPSERVER_DB"
stop
if [[ -x "$root/usr/bin/kvx-portal" ]]; then
    start portal "$root/usr/bin/kvx-portal" --seed "$src/outside/portal/sql/demo.sql"
    stop
fi
unset LD_DEBUG
if grep -lF "$build" "$work"/ld.* >/dev/null 2>&1; then
    grep -hF "$build" "$work"/ld.* | head -n 5
    fail "a run loaded files from the build folder"
fi
grep -qhF "$lib/libkvrt.so" "$work"/ld.* || fail "the loader's record shows no runtime library of the package"

# The units.
if ! command -v systemd-analyze >/dev/null; then
    echo "SKIPPED: systemd-analyze is not installed (package systemd): the units are not verified"
    exit 77
fi
# The units as installed, but for their programs' paths, which point into the scratch root: verify checks
# that the programs exist.
units=()
mkdir -p "$work/units"
for unit in "$root"/lib/systemd/system/kvx-*.service; do
    [[ -f "$unit" ]] || fail "kvx-server has no systemd unit"
    sed "s|/usr/bin/|$root/usr/bin/|g" "$unit" >"$work/units/$(basename "$unit")"
    units+=("$work/units/$(basename "$unit")")
done
systemd-analyze verify "${units[@]}" >"$work/verify.out" 2>&1 || { cat "$work/verify.out"; fail "systemd-analyze verify"; }
if [[ -s "$work/verify.out" ]]; then
    cat "$work/verify.out"
    fail "systemd-analyze verify has remarks on the units"
fi
# The hardening keeps the daemons' exposure low (systemd's scale, 0 to 100).
for unit in "${units[@]}"; do
    systemd-analyze security --offline=true --threshold=20 "$unit" >"$work/security.out" 2>&1 ||
        { tail -n 3 "$work/security.out"; fail "$(basename "$unit") is exposed beyond 2.0"; }
done
echo "the packages install, run from their own files and carry verified units"
