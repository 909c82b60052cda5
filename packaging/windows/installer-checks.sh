# The installer check's parts on notices, file properties, system and version refusals, the
# service's registration, the data folder, a window left open, upgrades and the uninstall;
# sourced by check-installer, whose variables (work, build, installer, installed, folder,
# reg_folder, zip, key, service_key, data, menu, drive_c, source_dir, healthz) and functions (fail, registry_entry,
# service_registration, service_state, wait_for_state, get) they use.

# The Wine server stays for the whole check, so `wineserver -w` would wait for ever: instead,
# until the installers, the uninstaller's copy of itself and winecfg of this check's prefix
# have ended (another check's, in a prefix of its own, may run meanwhile).
ours_running() {
  local pid
  for pid in $(pgrep -f -i 'hazeboard-[0-9.]*-win64\.exe|uninstall\.exe|au_\.exe|winecfg\.exe'); do
    grep -qzxF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && return 0
  done
  return 1
}
settle() {
  local _
  for _ in $(seq 120); do
    ours_running || return 0
    sleep 0.5
  done
  fail "an installer, uninstaller or winecfg did not end"
}

version=$(basename "$installer" | sed -n 's/^hazeboard-\([0-9.]*\)-win64\.exe$/\1/p')
[ -n "$version" ] || fail "no version in the installer's name $installer"

# Runs INSTALLER silently with the switches given, through cmd from a copy in C:\ (so that a
# /D= with spaces reaches it unquoted); returns its exit code.
install_silently() { # INSTALLER SWITCH...
  local name status=0
  name=$(basename "$1")
  cp "$1" "$drive_c/$name"
  shift
  timeout 300 wine cmd /c "C:\\$name /S $*" || status=$?
  settle
  return "$status"
}

# Something of Linux's holds 127.0.0.1:8765 until free_port, so the service cannot listen.
take_port() {
  timeout 600 python3 -c 'import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 8765)); s.listen(); time.sleep(600)' &
  blocker=$!
  local _
  for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.0.0.1/8765) 2>/dev/null && return 0
    sleep 0.2
  done
  fail "nothing could take the port 8765"
}
free_port() {
  kill "$blocker" 2>/dev/null || true
  wait "$blocker" 2>/dev/null || true
  blocker=
}

# The installer and the installed programs carry their versions and names as Explorer shows them.
check_file_properties() { # FILE DESCRIPTION VERSION
  local properties wanted
  properties=$("$(dirname "${BASH_SOURCE[0]}")/file-properties" x86_64-w64-mingw32-windres "$1") ||
    fail "cannot read the version resource of $1"
  for wanted in "FILEVERSION=$3.0" "PRODUCTVERSION=$3.0" "Translation=0804 04B0" \
                "080404B0/FileDescription=$2" "080404B0/ProductName=Hazeboard" \
                "080404B0/CompanyName=The Hazeboard developers" "080404B0/FileVersion=$3" \
                "080404B0/ProductVersion=$3"; do
    grep -qxF "$wanted" <<<"$properties" || { echo "$properties" >&2; fail "$1 lacks $wanted"; }
  done
  grep -q '^080404B0/LegalCopyright=Copyright © ' <<<"$properties" || fail "$1 has no LegalCopyright"
}

# An application manifest (resource type 24, id 1) asking for no elevation.
check_manifest() { # FILE
  local resources
  resources=$(x86_64-w64-mingw32-windres -i "$1" -O rc) || fail "windres cannot read $1"
  grep -q '^1 24 ' <<<"$resources" || fail "$1 has no manifest"
  grep -q 'asInvoker' <<<"$resources" || fail "the manifest of $1 does not run it as invoker"
}

# Wine's fresh prefix says Windows 7: the installer refuses it, installing nothing.
check_refuses_old_windows() {
  local status=0
  timeout 120 wine "$installer" /S || status=$?
  settle
  [ "$status" -eq 2 ] || fail "the installer ran on Windows 7 (status $status), not refused"
  [ ! -e "$drive_c/Program Files/Hazeboard" ] || fail "the refused installer left its folder"
  timeout 60 wine winecfg -v win10 >/dev/null 2>&1 || fail "winecfg could not set Windows 10"
  settle
}

check_entry_values() { # VERSION
  local entry value
  entry=$(registry_entry) || fail "no installed-programs entry $key"
  for value in "\"DisplayVersion\"=\"$1\"" \
               '"InstallLocation"="'"$reg_folder"'"' \
               '"QuietUninstallString"="\"'"$reg_folder"'\\Uninstall.exe\" /S"'; do
    grep -qF "$value" <<<"$entry" || fail "the installed-programs entry lacks $value"
  done
  grep -q '^"EstimatedSize"=dword:' <<<"$entry" || fail "the installed-programs entry lacks EstimatedSize"
  [ "$(grep -c '^\[HKEY' <<<"$entry")" -eq 1 ] || fail "more than one installed-programs entry"
}

# Every DLL installed is named on a Files: line of the notices, which name no other DLL, and
# each component's licence files came along.
check_notices() {
  local notices=$installed/THIRD-PARTY-NOTICES.txt folder
  [ -f "$notices" ] || fail "no THIRD-PARTY-NOTICES.txt installed"
  (cd "$installed" && find . -iname '*.dll' -printf '%f\n' | sort -u) >"$work/dlls-installed"
  tr -d '\r' <"$notices" | sed -n 's/^  Files: *//p' | tr ',' '\n' | sed 's/^ *//' |
    grep -i '\.dll$' | sort -u >"$work/dlls-noticed"
  diff -u "$work/dlls-noticed" "$work/dlls-installed" ||
    fail "the notices and the installed DLLs differ (- noticed only, + installed only)"
  grep -q '^  Files: .*hazeboard\.exe' "$notices" || fail "no notice for what hazeboard.exe holds"
  for folder in $(tr -d '\r' <"$notices" | sed -n 's/^  Licence files: licenses\\\(.*\)\\$/\1/p'); do
    [ -n "$(ls -A "$installed/licenses/$folder" 2>/dev/null)" ] || fail "licenses\\$folder is empty"
  done
  [ -f "$installed/licenses/hazeboard/LICENSE" ] || fail "Hazeboard's own licence is not installed"
}

# The first install's registration: the program where /D put it, auto start, LocalService, and
# the archive's addresses of /FEED= and /FEED_STATION_LIST= where the service reads them.
check_registration() {
  local registration value
  registration=$(service_registration) || fail "hazeboard-service is not registered"
  for value in '"ImagePath"="\"'"$reg_folder"'\\bin\\hazeboard-service.exe\" --windows-service --listen 127.0.0.1:8765 --data \"C:\\ProgramData\\Hazeboard\\data\""' \
               '"Start"=dword:00000002' '"ObjectName"="NT AUTHORITY\\LocalService"' \
               '[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\hazeboard-service\Parameters]' \
               '"Feed"="http://127.0.0.1:9/archive"' \
               '"FeedStationList"="http://127.0.0.1:9/station-list.csv"'; do
    grep -qxF "$value" <<<"$registration" ||
      { echo "$registration" >&2; fail "the service's registration lacks $value"; }
  done
}

# A first install puts the sample readings and the stations' sample files, as shipped, into
# the empty data folder, and nothing else.
check_samples_placed() {
  local file
  (cd "$source_dir/service/data" && ls sample-readings.csv sample-station-list.csv china_sites_*.csv |
    sort) >"$work/samples-shipped"
  ls "$data" | sort >"$work/samples-placed"
  diff -u "$work/samples-shipped" "$work/samples-placed" ||
    fail "the data folder holds other files than the samples"
  while read -r file; do
    cmp -s "$source_dir/service/data/$file" "$data/$file" || fail "$file is not the shipped one"
  done <"$work/samples-shipped"
}

# What the installer asked of icacls (the recorder's log): the data folder it made inherits
# nothing (ProgramData lets every user add files), SYSTEM and Administrators have it all,
# LocalService may modify it and what it holds, Users may read. Whether Windows then enforces it,
# Wine cannot show: it runs every service as the Unix user, with no token and no ACLs.
check_data_rights() {
  local log="$drive_c/windows/system32/icacls.exe.log" expected
  expected='"C:\windows\system32\icacls.exe" "C:\ProgramData\Hazeboard\data" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F *S-1-5-19:(OI)(CI)M *S-1-5-32-545:(OI)(CI)RX'
  [ -f "$log" ] || fail "the installer did not grant LocalService the data folder"
  [ "$(iconv -f UTF-16LE -t UTF-8 "$log")" = "$expected" ] ||
    { iconv -f UTF-16LE -t UTF-8 "$log" >&2; fail "the installer's grants are not exactly: $expected"; }
}

# Sets the registration's start type and adds arguments after the installer's, as an administrator
# would with `sc config` or the Services console; Wine's sc has no config, so straight in the
# registry, which is what the installer reads and must keep.
set_registration() { # START EXTRA_ARGUMENTS
  timeout 30 wine reg add "$service_key" /v Start /t REG_DWORD /d "$1" /f >/dev/null 2>&1 &&
    timeout 30 wine reg add "$service_key" /v ImagePath /t REG_SZ /f /d \
      "\"$folder\\bin\\hazeboard-service.exe\" --windows-service --listen 127.0.0.1:8765 --data \"C:\\ProgramData\\Hazeboard\\data\"$2" \
      >/dev/null 2>&1 || fail "reg add could not change the service's registration"
}

# Names, sizes and checksums of every file under a folder.
snapshot() { # FOLDER
  (cd "$1" && find . -type f -print0 | sort -z | xargs -0 md5sum)
}

# With the installed window open, an upgrade and an uninstall each stop with exit code 3 and
# change nothing: no file, no entry, the service still running.
check_window_left_open() {
  local status=0 program_before entry_before uninstalled_status=0
  QT_QPA_PLATFORM=windows wine "$folder\\bin\\hazeboard.exe" >/dev/null 2>&1 &
  window=$!
  for _ in $(seq 80); do
    xdotool search --onlyvisible --name '^Hazeboard' >/dev/null 2>&1 && break
    sleep 0.25
  done
  xdotool search --onlyvisible --name '^Hazeboard' >/dev/null 2>&1 || fail "the window did not open"
  program_before=$(snapshot "$installed")
  entry_before=$(registry_entry)
  install_silently "$upgrade" || status=$?
  [ "$status" -eq 3 ] || fail "the upgrade with the window open ended with $status, not 3"
  [ "$(snapshot "$installed")" = "$program_before" ] || fail "the refused upgrade changed files"
  [ "$(registry_entry)" = "$entry_before" ] || fail "the refused upgrade changed the entry"
  service_state | grep -q 'STATE.*RUNNING' || fail "the refused upgrade stopped the service"
  # Run in place (_?=), the uninstaller's exit code comes back; run as users do, its copy's does
  # not, so only its effect is seen.
  timeout 120 wine cmd /c "cd /d $folder && Uninstall.exe /S _?=$folder" || uninstalled_status=$?
  settle
  [ "$uninstalled_status" -eq 3 ] ||
    fail "the uninstaller with the window open ended with $uninstalled_status, not 3"
  timeout 120 wine "$folder\\Uninstall.exe" /S || fail "the uninstaller did not start"
  settle
  [ "$(snapshot "$installed")" = "$program_before" ] || fail "the refused uninstall changed files"
  [ "$(registry_entry)" = "$entry_before" ] || fail "the refused uninstall changed the entry"
  service_state | grep -q 'STATE.*RUNNING' || fail "the refused uninstall stopped the service"
  kill "$window"
  wait "$window" 2>/dev/null || true
  window=
}

# An upgrade in place, with no /D, of a copy whose service the administrator stopped, disabled
# and gave other arguments, and whose data folder holds the user's files (own readings in place
# of the sample, one more file, a file as the feed fetches it): the same folder, the ZIP's files,
# the registration as it was, the data folder file for file, the service still stopped.
check_upgrade_keeps_settings() {
  local status=0 registration_before data_before
  printf 'city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n北京,2026-12-15 14:00:00,61,,,,,,\n' \
    >"$data/sample-readings.csv"
  printf 'city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n上海,2026-12-15 14:00:00,35,,,,,,\n' \
    >"$data/own-readings.csv"
  cp "$source_dir/service/data/city-files/china_cities_20261215.csv" "$data/"
  data_before=$(snapshot "$data")
  timeout 60 wine sc stop hazeboard-service >/dev/null 2>&1 || fail "sc stop failed"
  wait_for_state STOPPED || fail "hazeboard-service did not stop"
  ! get "$healthz" >/dev/null 2>&1 || fail "the stopped service still answers"
  set_registration 4 " --keep-days 5"
  registration_before=$(service_registration)
  grep -q '^"Start"=dword:00000004$' <<<"$registration_before" &&
    grep -q -- '--keep-days 5"$' <<<"$registration_before" ||
    { echo "$registration_before" >&2; fail "the registration did not change"; }

  install_silently "$upgrade" || status=$?
  [ "$status" -eq 0 ] || fail "the upgrade to $next ended with $status"
  check_entry_values "$next"
  [ ! -e "$drive_c/Program Files/Hazeboard" ] || fail "the upgrade went to Program Files"
  (cd "$installed" && find . -type f ! -name Uninstall.exe | sed 's|^\./||' | sort) >"$work/upgraded"
  diff -u "$work/zipped" "$work/upgraded" || fail "the upgrade left other files than the ZIP's"
  diff -u <(echo "$registration_before") <(echo "$(service_registration)") ||
    fail "the upgrade changed the service's registration"
  diff -u <(echo "$data_before") <(echo "$(snapshot "$data")") || fail "the upgrade changed the data folder"
  service_state | grep -q 'STATE.*STOPPED' || fail "the upgrade started the stopped service"
}

# An upgrade whose grant of the default data folder is refused (icacls failing here) fails
# before anything is removed: the installed files, the entry and the registration stay, and
# nothing is kept aside. With the registration then deleted, as an older uninstaller does, the
# next install registers the service anew. A refused grant on a folder of the administrator's
# own does not fail the upgrade.
check_failed_upgrade_keeps_settings() {
  local status=0 registration registration_before files_before
  local icacls="$drive_c/windows/system32/icacls.exe"
  timeout 60 wine sc stop hazeboard-service >/dev/null 2>&1 || fail "sc stop failed"
  wait_for_state STOPPED || fail "hazeboard-service did not stop"
  set_registration 4 " --keep-days 5"
  registration_before=$(service_registration)
  # Removed and installed again, a file has another change time.
  files_before=$(cd "$installed" && find . -type f -printf '%p %C@\n' | sort)
  cp "$icacls" "$work/recorder.exe"
  # Wine's reg takes none of icacls's arguments and fails.
  cp "$drive_c/windows/system32/reg.exe" "$icacls"
  install_silently "$upgrade" || status=$?
  cp "$work/recorder.exe" "$icacls"
  [ "$status" -eq 5 ] || fail "the upgrade with icacls failing ended with $status, not 5"
  [ "$(cd "$installed" && find . -type f -printf '%p %C@\n' | sort)" = "$files_before" ] ||
    fail "the upgrade refused its data folder's grant removed or replaced installed files"
  [ "$(service_registration)" = "$registration_before" ] ||
    fail "the upgrade refused its data folder's grant changed the registration"
  ! kept_aside Upgrade || fail "the upgrade that failed before removing anything kept the registration aside"
  # Then uninstalled by an older uninstaller, which knows nothing of what an upgrade keeps aside:
  # the install that follows registers the service anew, started at boot, and starts it (the
  # port taken here, so that it ends at once, the install with exit code 4).
  timeout 60 wine sc delete hazeboard-service >/dev/null 2>&1 || fail "sc delete failed"
  ! service_state | grep -q 'STATE' || fail "hazeboard-service is still registered"
  take_port
  status=0
  install_silently "$upgrade" || status=$?
  free_port
  [ "$status" -eq 4 ] || fail "the install after the failed upgrade ended with $status, not 4"
  registration=$(service_registration) || fail "the install did not register hazeboard-service"
  grep -q '^"Start"=dword:00000002$' <<<"$registration" &&
    ! grep -q -- '--keep-days' <<<"$registration" ||
    { echo "$registration" >&2; fail "the install took the failed upgrade's registration for its own"; }
  mkdir -p "$drive_c/own data"
  timeout 30 wine reg add "$service_key" /v ImagePath /t REG_SZ /f /d \
    "\"$folder\\bin\\hazeboard-service.exe\" --windows-service --listen 127.0.0.1:8765 --data \"C:\\own data\"" \
    >/dev/null 2>&1 || fail "reg add could not change the service's registration"
  registration_before=$(service_registration)
  cp "$drive_c/windows/system32/reg.exe" "$icacls"
  status=0
  install_silently "$upgrade" || status=$?
  cp "$work/recorder.exe" "$icacls"
  [ "$status" -eq 0 ] || fail "the upgrade refused the grant of the administrator's folder ended with $status"
  [ "$(service_registration)" = "$registration_before" ] ||
    fail "the upgrade refused the grant of the administrator's folder changed the registration"
  set_registration 4 " --keep-days 5"
}

# Addresses the service would refuse are refused, changing nothing. Given a new archive address
# (the switch quoted as a whole), an upgrade of a running service replaces that address, keeps
# the station list's, and starts the service again; the older installer is then refused.
check_upgrade_takes_new_address() {
  local status=0 registration registration_before address
  set_registration 2 ""
  timeout 60 wine sc start hazeboard-service >/dev/null 2>&1 || true
  wait_for_state RUNNING || fail "hazeboard-service did not start again"
  registration_before=$(service_registration)
  for address in http://user:pw@127.0.0.1:9/archive http:// '"http://127.0.0.1:9/archive "'; do
    status=0
    install_silently "$upgrade" "/FEED=$address" || status=$?
    [ "$status" -eq 2 ] || fail "the address $address was not refused (status $status)"
  done
  [ "$(service_registration)" = "$registration_before" ] ||
    fail "a refused address changed the service's registration"
  # A file of no installer's in bin stays and does not stop the upgrade.
  printf '; left by hand\n' >"$installed/bin/qt.conf"
  # From a batch file: Wine escapes quotes inside an argument as \", which Windows' own
  # command lines do not carry.
  status=0
  cp "$upgrade" "$drive_c/"
  printf '@C:\\%s /S "/FEED=http://127.0.0.1:9/other-archive"\r\n@exit /b %%errorlevel%%\r\n' \
    "$(basename "$upgrade")" >"$drive_c/quoted-feed.bat"
  timeout 300 wine cmd /c 'C:\quoted-feed.bat' || status=$?
  settle
  [ "$status" -eq 0 ] || fail "the upgrade with a new address (and a qt.conf in bin) ended with $status"
  [ -f "$installed/bin/qt.conf" ] && [ -f "$installed/bin/hazeboard.exe" ] ||
    fail "the upgrade did not keep bin\\qt.conf beside the new files"
  registration=$(service_registration)
  grep -qxF '"Feed"="http://127.0.0.1:9/other-archive"' <<<"$registration" &&
    grep -qxF '"FeedStationList"="http://127.0.0.1:9/station-list.csv"' <<<"$registration" ||
    { echo "$registration" >&2; fail "the upgrade did not replace the address alone"; }
  service_state | grep -q 'STATE.*RUNNING' || fail "the upgrade did not start the service again"
  # Over the user's readings, no longer sample data, it may well say 503 stale: any reply of its own.
  curl --noproxy '*' -s --max-time 5 "$healthz" | grep -q '"service":"hazeboard-service"' ||
    fail "the upgraded service does not answer"
  status=0
  install_silently "$installer" || status=$?
  [ "$status" -eq 2 ] || fail "version $version installed over $next (status $status), not refused"
  check_entry_values "$next"
}

# The installed folder deleted by hand leaves its entry behind: a rerun installs anew there,
# dropping that entry, keeping the service's registration and its archive address, and "-"
# clears the station list's address.
check_orphaned_entry() {
  local status=0 registration
  rm -rf "$installed"
  install_silently "$upgrade" /FEED_STATION_LIST=- || status=$?
  [ "$status" -eq 0 ] || fail "the install over an entry without its folder ended with $status"
  check_entry_values "$next"
  (cd "$installed" && find . -type f ! -name Uninstall.exe | sed 's|^\./||' | sort) >"$work/reinstalled"
  diff -u "$work/zipped" "$work/reinstalled" || fail "the reinstall left other files than the ZIP's"
  registration=$(service_registration)
  grep -qxF '"Feed"="http://127.0.0.1:9/other-archive"' <<<"$registration" &&
    ! grep -q '"FeedStationList"' <<<"$registration" &&
    grep -q '^"Start"=dword:00000002$' <<<"$registration" ||
    { echo "$registration" >&2; fail "the reinstall did not keep the registration, or kept the cleared address"; }
  service_state | grep -q 'STATE.*RUNNING' || fail "the reinstall did not start the service again"
}

# The uninstall removes the program, the service, its entries and the sample files still as
# shipped; the user's readings in place of the sample, their other files and the fetched file
# stay.
check_uninstall() {
  timeout 120 wine "$folder\\Uninstall.exe" /S || fail "the uninstaller failed"
  settle
  # The uninstaller's copy runs on after the original returns.
  for _ in $(seq 120); do [ ! -e "$installed" ] && break; sleep 0.5; done
  [ ! -e "$installed" ] || { find "$installed" >&2; fail "the uninstaller left files behind"; }
  ! service_state | grep -q 'STATE' || fail "the uninstaller left the service registered"
  [ ! -e "$menu" ] || fail "the uninstaller left the Start-menu folder"
  ! registry_entry >/dev/null || fail "the uninstaller left the installed-programs entry"
  diff -u <(printf '%s\n' china_cities_20261215.csv own-readings.csv sample-readings.csv) \
    <(ls "$data") || fail "the uninstaller did not keep exactly the files it did not place"
  grep -q '^北京,' "$data/sample-readings.csv" || fail "the uninstaller changed the user's readings"
}

# A .reg file's string: backslashes and quotes escaped.
reg_string() { # TEXT
  local text=${1//\\/\\\\}
  printf '"%s"' "${text//\"/\\\"}"
}

# A .reg file's REG_MULTI_SZ of the strings given.
reg_multi_string() { # STRING...
  printf 'hex(7):%s' "$({ printf '%s\0' "$@"; printf '\0'; } | iconv -f UTF-8 -t UTF-16LE |
    od -An -tx1 -v | tr -s ' \n' ',' | sed 's/^,//; s/,$//')"
}

# The last released installer (the commit before these rules, built once into the build's
# cache); empty when this clone lacks its commit.
old_installer() {
  # HAZEBOARD_CHECK_OLD_INSTALLER names one built already, for a check of another build.
  [ -z "${HAZEBOARD_CHECK_OLD_INSTALLER:-}" ] || { echo "$HAZEBOARD_CHECK_OLD_INSTALLER"; return 0; }
  "$source_dir/packaging/windows/installer-of-commit" \
    7968628019775a225cea611d0783c3a8bea70d0a "$build" "$build/old-installer"
}

# Holds the service open from now until SECONDS after its deletion, as the Services console would.
hold_service() { # SECONDS
  timeout 330 wine 'C:\service-handle-holder.exe' "$1" &
  holder=$!
  # Time for it to open the service before an uninstaller deletes it.
  sleep 5
}

# Imports registry lines (UTF-8, without the header) as Windows' registry editor would.
registry_import() { # LINES
  { printf 'Windows Registry Editor Version 5.00\r\n\r\n'; sed 's/$/\r/' <<<"$1"; } |
    iconv -f UTF-8 -t UTF-16 >"$work/import.reg"
  timeout 30 wine reg import 'Z:'"$work/import.reg" >/dev/null 2>&1 || fail "reg import failed"
}

# Whether the installer kept anything aside under the key named, below its own key (in either
# view of HKLM\Software: the installer writes the 64-bit one).
kept_aside() { # SUBKEY
  timeout 30 wine reg query "HKLM\\Software\\Hazeboard\\$1" /reg:32 >/dev/null 2>&1 ||
    timeout 30 wine reg query "HKLM\\Software\\Hazeboard\\$1" >/dev/null 2>&1
}

# Registry lines of values only a copy of the service's whole key carries, none the installer
# writes itself: the manager's environment, another program's binary value, a nested subkey.
whole_key_values() {
  printf '%s\n' '[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\hazeboard-service]' \
    "\"Environment\"=$(reg_multi_string HTTPS_PROXY=http://proxy.example:3128 NO_PROXY=127.0.0.1)" \
    '"MonitorTag"=hex:01,02,03,00,ff' \
    '[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\hazeboard-service\Parameters\Deep]' \
    '"Nested"=hex:aa,bb'
}

# An upgrade of what the last released installer left: its files, its sample readings, and a
# registration its administrator changed through the Service Control Manager (demand start,
# delayed start, own name, description, failure actions, environment, dependency and archive
# address, --data naming a folder of theirs with a space and a closing backslash), held open by
# another program. Its uninstaller deletes the registration whatever it is told, which goes only
# once that program closes it: the new one is made as it was, key for key, with the program's
# path quoted and the arguments as written, LocalService is granted that folder and no other, the
# data folder stays file for file, and the service, started by hand, reads it. The uninstall
# takes back that grant.
check_upgrade_from_old_version() {
  local old status=0 image registration data_before health line
  local old_folder='C:\Program Files\Hazeboard' own='C:\Hazeboard data\stations\'
  local own_dir="$drive_c/Hazeboard data/stations" log="$drive_c/windows/system32/icacls.exe.log"
  old=$(old_installer) || fail "the old version's installer could not be built"
  [ -n "$old" ] || { echo "upgrade from the old version skipped: this clone lacks its commit"; return 0; }
  rm -rf "$data"
  install_silently "$old" || fail "the old version's installer failed"
  service_state | grep -q 'STATE.*RUNNING' || fail "the old version's service does not run"
  timeout 60 wine sc stop hazeboard-service >/dev/null 2>&1 || fail "sc stop failed"
  wait_for_state STOPPED || fail "the old version's service did not stop"
  mkdir -p "$own_dir"
  printf 'city,time,pm2_5,pm10,so2,no2,co,o3,o3_8h\n上海,2026-12-15 14:00:00,35,,,,,,\n' \
    >"$own_dir/readings.csv"
  image="\"$old_folder\\bin\\hazeboard-service.exe\" --windows-service --listen 127.0.0.1:8765 --data \"${own}\\\" --keep-days 5"
  # As the manager stores them: an hour's reset, restart after 1 s then nothing.
  registry_import "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\hazeboard-service]
\"ImagePath\"=$(reg_string "$image")
\"Start\"=dword:00000003
\"DelayedAutostart\"=dword:00000001
\"Description\"=$(reg_string '管理员的说明：只读本机数据。')
\"FailureActions\"=hex:10,0e,00,00,00,00,00,00,00,00,00,00,02,00,00,00,14,00,00,00,01,00,00,00,e8,03,00,00,00,00,00,00,00,00,00,00
\"DisplayName\"=$(reg_string 'Hazeboard（站点 A）')
\"DependOnService\"=$(reg_multi_string RpcSs)
[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\hazeboard-service\\Parameters]
\"Feed\"=$(reg_string 'http://127.0.0.1:9/admin-archive')"
  registry_import "$(whole_key_values)"
  registration=$(service_registration)
  data_before=$(snapshot "$data")
  rm -f "$log"
  hold_service 15
  install_silently "$installer" || status=$?
  [ "$status" -eq 0 ] || fail "the upgrade from the old version ended with $status"
  wait "$holder" || fail "the service was not held open while it was deleted"
  holder=
  diff -u <(echo "$registration") <(echo "$(service_registration)") ||
    fail "the upgrade from the old version changed the service's registration"
  [ "$(iconv -f UTF-16LE -t UTF-8 "$log" 2>/dev/null)" = \
    "\"C:\\windows\\system32\\icacls.exe\" \"${own}\\\" /grant *S-1-5-19:(OI)(CI)M" ] ||
    { iconv -f UTF-16LE -t UTF-8 "$log" >&2; fail "LocalService was not granted $own alone"; }
  diff -u <(echo "$data_before") <(echo "$(snapshot "$data")") ||
    fail "the upgrade from the old version changed the data folder"
  (cd "$drive_c/Program Files/Hazeboard" && find . -type f ! -name Uninstall.exe | sed 's|^\./||' |
    sort) | diff -u "$work/zipped" - || fail "the upgrade left other files than the ZIP's"
  service_state | grep -q 'STATE.*STOPPED' || fail "the upgrade started the stopped service"
  timeout 60 wine sc start hazeboard-service >/dev/null 2>&1 || true
  wait_for_state RUNNING || fail "the upgraded service does not start"
  health=$(curl --noproxy '*' -s --max-time 5 "$healthz")
  grep -q '"files":1,"cities":1,' <<<"$health" ||
    fail "the upgraded service does not read $own alone: $health"
  rm -f "$log"
  uninstall_default
  [ -f "$own_dir/readings.csv" ] || fail "the uninstaller removed the administrator's readings"
  [ "$(iconv -f UTF-16LE -t UTF-8 "$log" 2>/dev/null)" = \
    "\"C:\\windows\\system32\\icacls.exe\" \"${own}\\\" /remove:g *S-1-5-19" ] ||
    { iconv -f UTF-16LE -t UTF-8 "$log" >&2; fail "the uninstaller did not take back LocalService's grant on $own"; }
}

# Uninstalls the copy in Program Files silently, waiting for its copy of itself to end.
uninstall_default() {
  timeout 120 wine 'C:\Program Files\Hazeboard\Uninstall.exe' /S || fail "the uninstaller failed"
  settle
  for _ in $(seq 120); do [ ! -e "$drive_c/Program Files/Hazeboard" ] && break; sleep 0.5; done
}

# Installs with INSTALLER, then stops the service and sets it to demand start, with values only a
# copy of its whole key carries. Under Wine a service started just after its namesake's deletion
# may have ended already: stopped is what counts.
install_on_demand() { # INSTALLER
  install_silently "$1" || fail "the install with $(basename "$1") failed"
  timeout 60 wine sc stop hazeboard-service >/dev/null 2>&1 || true
  wait_for_state STOPPED || fail "hazeboard-service did not stop"
  timeout 30 wine reg add "$service_key" /v Start /t REG_DWORD /d 3 /f >/dev/null 2>&1 ||
    fail "reg add could not change the service's registration"
  registry_import "$(whole_key_values)"
}

# The same upgrade with the old registration held open for longer than the installer waits:
# exit code 5, the registration kept aside; once the holder has closed it, the rerun registers
# the service as it was, key for key.
check_upgrade_from_old_version_held_open() {
  local old status=0 registration
  old=$(old_installer) || fail "the old version's installer could not be built"
  [ -n "$old" ] || return 0
  rm -rf "$data"
  install_on_demand "$old"
  registration=$(service_registration)
  hold_service 50
  install_silently "$installer" || status=$?
  [ "$status" -eq 5 ] || fail "the upgrade with the registration held open ended with $status, not 5"
  kept_aside 'Upgrade\Registration' || fail "the upgrade with the registration held open kept it nowhere"
  wait "$holder" || fail "the service was not held open while it was deleted"
  holder=
  for _ in $(seq 60); do service_state | grep -q STATE || break; sleep 0.5; done
  ! service_state | grep -q STATE || fail "the registration held open did not go once closed"
  status=0
  install_silently "$installer" || status=$?
  [ "$status" -eq 0 ] || fail "the rerun after the registration was closed ended with $status"
  diff -u <(echo "$registration") <(echo "$(service_registration)") ||
    fail "the rerun did not register the service as it was"
  service_state | grep -q 'STATE.*STOPPED' || fail "the rerun started the stopped service"
  uninstall_default
}

# An upgrade interrupted (killed) once it had registered the service anew, before it gave it the
# whole key kept aside, leaves that copy, not marked as given back, and a registration with the
# installer's values alone. The rerun gives the service its whole key again and leaves it
# stopped as it was.
check_interrupted_upgrade() {
  local status=0 registration arguments
  rm -rf "$data"
  install_on_demand "$installer"
  registration=$(service_registration)
  arguments=' --windows-service --listen 127.0.0.1:8765 --data "C:\ProgramData\Hazeboard\data"'
  registry_import "$(sed -n 's/^\[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\hazeboard-service/[HKEY_LOCAL_MACHINE\\Software\\Hazeboard\\Upgrade\\Registration/; /^\[/,$p' <<<"$registration")
[HKEY_LOCAL_MACHINE\\Software\\Hazeboard\\Upgrade]
\"Start\"=dword:00000003
\"ObjectName\"=$(reg_string 'NT AUTHORITY\LocalService')
\"Arguments\"=$(reg_string "$arguments")
\"Feed\"=\"\"
\"FeedStationList\"=\"\"
\"Running\"=dword:00000000"
  kept_aside 'Upgrade\Registration' || fail "the kept copy could not be made"
  for value in Environment MonitorTag; do
    timeout 30 wine reg delete "$service_key" /v "$value" /f >/dev/null 2>&1 ||
      fail "reg delete could not remove $value"
  done
  timeout 30 wine reg delete "$service_key\\Parameters\\Deep" /f >/dev/null 2>&1 &&
    timeout 30 wine reg add "$service_key" /v Start /t REG_DWORD /d 2 /f >/dev/null 2>&1 ||
    fail "reg could not make the registration half"
  install_silently "$installer" || status=$?
  [ "$status" -eq 0 ] || fail "the rerun of the interrupted upgrade ended with $status"
  diff -u <(echo "$registration") <(echo "$(service_registration)") ||
    fail "the rerun of the interrupted upgrade did not give the service its whole key again"
  ! kept_aside Upgrade || fail "the rerun left the copy kept aside"
  service_state | grep -q 'STATE.*STOPPED' || fail "the rerun started the stopped service"
  uninstall_default
}

# The service's --data moved between upgrades from one folder of the administrator's to another,
# then upgraded once more with icacls refusing: each folder granted stays recorded, and the
# uninstall takes back LocalService's grant on both.
check_moved_data_folder() {
  local log="$drive_c/windows/system32/icacls.exe.log" icacls="$drive_c/windows/system32/icacls.exe"
  local own status expected=
  rm -rf "$data"
  install_silently "$installer" || fail "the install before the data folder moved failed"
  cp "$icacls" "$work/recorder.exe"
  for own in 'C:\moved data\one' 'C:\moved data\two' 'refused'; do
    if [ "$own" = refused ]; then
      own='C:\moved data\two'
      cp "$drive_c/windows/system32/reg.exe" "$icacls"
    else
      expected+="\"C:\\windows\\system32\\icacls.exe\" \"$own\" /remove:g *S-1-5-19"$'\n'
    fi
    mkdir -p "$drive_c/moved data/${own##*\\}"
    timeout 30 wine reg add "$service_key" /v ImagePath /t REG_SZ /f /d \
      "\"C:\\Program Files\\Hazeboard\\bin\\hazeboard-service.exe\" --windows-service --listen 127.0.0.1:8765 --data \"$own\"" \
      >/dev/null 2>&1 || fail "reg add could not change the service's registration"
    status=0
    install_silently "$installer" || status=$?
    cp "$work/recorder.exe" "$icacls"
    [ "$status" -eq 0 ] || fail "the upgrade with --data $own ended with $status"
  done
  rm -f "$log"
  uninstall_default
  [ "$(iconv -f UTF-16LE -t UTF-8 "$log" 2>/dev/null)" = "${expected%$'\n'}" ] ||
    { iconv -f UTF-16LE -t UTF-8 "$log" >&2; fail "the uninstaller did not take back the grant on each folder moved from"; }
}

# A first install given the address of an archive on the Linux side (the feed tests' nginx, on
# free loopback ports, never 8765) holding files made for today in China and the days before,
# without the sample marker: the service fetches them, the installed program queried from the
# keyboard shows 北京's current hour without the sample label, and the map page lists the
# archive's stations.
check_feed() {
  local port health map station
  archive="$work/archive"
  "$build/wine-run" "$write_archive" 'Z:'"$archive/www/hazeboard" 3 ||
    fail "the archive's files could not be written"
  timeout 60 "$source_dir/service/tests/archive-server" start "$archive" ||
    fail "the archive's nginx did not start"
  port=$(cut -d' ' -f1 "$archive/ports")
  rm -rf "$data"
  install_silently "$installer" "/FEED=http://127.0.0.1:$port/hazeboard" \
    "/FEED_STATION_LIST=http://127.0.0.1:$port/hazeboard/station-list.csv" ||
    fail "the install with the archive's address failed"
  for _ in $(seq 120); do
    health=$(curl --noproxy '*' -s --max-time 5 "$healthz") &&
      grep -q '^{"service":"hazeboard-service","status":"ok",.*"list_sample":false},"sample":false,' \
        <<<"$health" && break
    sleep 0.5
  done
  grep -q '"list_sample":false},"sample":false,' <<<"$health" ||
    fail "the service did not take the archive's files in place of the sample: $health"
  python3 "$source_dir/tests/windows/window_end_to_end.py" --installed --current wine \
    'C:\Program Files\Hazeboard\bin\hazeboard.exe' || fail "the installed program showed no current report"
  map=$(get "http://127.0.0.1:8765/data/pm2.5/map") || fail "no map page"
  for station in 东四 天坛 普陀; do
    grep -q "$station" <<<"$map" || fail "the map page does not list the archive's station $station"
  done
  "$source_dir/service/tests/archive-server" stop "$archive"
  archive=
  echo "the installed service feeds from the archive: $health"
}
