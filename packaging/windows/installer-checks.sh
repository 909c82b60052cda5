# The installer check's parts on notices, file properties, system and version refusals and
# upgrades; sourced by check-installer, whose variables (work, installer, installed, zip, key)
# and functions (fail, registry_entry) they use.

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

# The installer and the installed program carry their versions and names as Explorer shows them.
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

# Wine's fresh prefix says Windows 7: the installer refuses it, installing nothing.
check_refuses_old_windows() {
  local status=0
  timeout 120 wine "$installer" /S || status=$?
  settle
  [ "$status" -eq 2 ] || fail "the installer ran on Windows 7 (status $status), not refused"
  [ ! -e "$installed" ] || fail "the refused installer left $installed"
  timeout 60 wine winecfg -v win10 >/dev/null 2>&1 || fail "winecfg could not set Windows 10"
  settle
}

check_entry_values() { # VERSION
  local entry value
  entry=$(registry_entry) || fail "no installed-programs entry $key"
  for value in "\"DisplayVersion\"=\"$1\"" \
               '"InstallLocation"="C:\\Program Files\\Hazeboard"' \
               '"QuietUninstallString"="\"C:\\Program Files\\Hazeboard\\Uninstall.exe\" /S"'; do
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

# The same build packed with a higher version installs over this one without a question: one
# entry, of the new version, and the files of the ZIP, none left over. The older installer is
# then refused.
check_upgrade() {
  local next
  next=$(awk -F. '{ printf "%d.%d.%d", $1, $2, $3 + 1 }' <<<"$version")
  cpack --config "$build/CPackConfig.cmake" -G NSIS -B "$work/upgrade" \
    -D CPACK_PACKAGE_VERSION="$next" -D CPACK_PACKAGE_FILE_NAME="hazeboard-$next-win64" \
    >"$work/cpack-upgrade.log" 2>&1 || fail "cpack could not pack version $next"
  check_file_properties "$work/upgrade/hazeboard-$next-win64.exe" "空气质量查询 安装程序" "$next"
  timeout 120 wine "$work/upgrade/hazeboard-$next-win64.exe" /S || fail "the upgrade to $next failed"
  settle
  check_entry_values "$next"
  (cd "$installed" && find . -type f ! -name Uninstall.exe | sed 's|^\./||' | sort) >"$work/upgraded"
  diff -u "$work/zipped" "$work/upgraded" || fail "the upgrade left other files than the ZIP's"
  local status=0
  timeout 120 wine "$installer" /S || status=$?
  settle
  [ "$status" -eq 2 ] || fail "version $version installed over $next (status $status), not refused"
  check_entry_values "$next"
}
