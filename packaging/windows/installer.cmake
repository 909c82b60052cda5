# Hazeboard's conventions for CPack's NSIS installer, from installer.nsh.in: file properties,
# the refusals (Windows older than 10, a newer version installed), upgrading in place without
# a question, the archive's page, the installed-programs entry's InstallLocation,
# EstimatedSize and QuietUninstallString, and the uninstaller's shortcut in Chinese. Included by
# HazeboardPackaging before CPack.
set(hazeboard_nsh "${PROJECT_BINARY_DIR}/packaging/hazeboard-installer.nsh")
configure_file("${CMAKE_CURRENT_LIST_DIR}/installer.nsh.in" "${hazeboard_nsh}" @ONLY)
# CPack writes these into CPackConfig.cmake as they are, which reads them once more: hence \\\"
# and \\\\.
string(APPEND CPACK_NSIS_DEFINES "\n!include /CHARSET=UTF8 \\\"${hazeboard_nsh}\\\"")
string(APPEND CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "\n!insertmacro HazeboardBeforeInstall")
string(APPEND CPACK_NSIS_EXTRA_INSTALL_COMMANDS "\n!insertmacro HazeboardAfterInstall")
# The archive's page after the licence, the one place between CPack's pages it lets us in.
set(CPACK_NSIS_LICENSE_PAGE
    "!insertmacro MUI_PAGE_LICENSE \\\"${CPACK_RESOURCE_FILE_LICENSE}\\\"\n  Page custom HazeboardFeedPage HazeboardFeedPageLeave")
string(APPEND CPACK_NSIS_DELETE_ICONS_EXTRA
       "\n  Delete \\\"$SMPROGRAMS\\\\$MUI_TEMP\\\\卸载空气质量查询.lnk\\\"")
