#!/usr/bin/env bash
# Makes the demo client installation of one language and prints the registry file that points at it
# (give it to the programs as KVX_REGISTRY). The installation's configuration names the user
# interface's code page, which chooses the language files under MultiLanguage/.
#   bash scripts/demo-install.sh chs|cht|eng [build folder]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
lang="${1:-chs}"
build="${2:-$root/build/default}"
case "$lang" in
chs) codepage=936 ;;
cht) codepage=950 ;;
eng) codepage=437 ;;
*)
    echo "demo-install.sh: unknown language \"$lang\" (chs, cht or eng)" >&2
    exit 2
    ;;
esac
install="$build/demo-install-$lang"
mkdir -p "$install"
ln -sfn "$root/examples/install/MultiLanguage" "$install/MultiLanguage"
# The application server runs in the client's process (address 127.0.0.1): the registry names its
# library, found beside the runtime library (the programs' folder).
printf '[CodePage]\r\nUICodePage=%s\r\n[Server Information]\r\nComputerName=127.0.0.1\r\nServerPort=7311\r\n' \
    "$codepage" >"$install/MarshalC.ini"
# The installation is the server's as well: its work-library directory (S_PKG/, the server
# configuration's default) holds the report's server library for direct query and report design, which
# reads the demo host database as the company's ERP database (Data/<database>.db) and writes its reports
# into Report/. The queue manager opens a designed report.
mkdir -p "$install/S_PKG" "$install/Data"
ln -sfn "$build/bin/KTVR08S.so" "$install/S_PKG/KTVR08S.so"
ln -sfn "$build/demo-host.db" "$install/Data/KVX001.db"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\KVX\\Marshal]\r\n"ClientPath"="%s"\r\n"ServerPath"="%s"\r\n\r\n[HKEY_CLASSES_ROOT\\ReportCounterS.dmReportCounter]\r\n@="ReportCounterS.so"\r\n"Factory"="CreateAutomationObject"\r\n\r\n[HKEY_CLASSES_ROOT\\QueueManagerC.Class1]\r\n@="QueueManagerC.so"\r\n' \
    "$install" "$install" >"$install/registry.reg"
echo "$install/registry.reg"
