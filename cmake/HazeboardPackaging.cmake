# Packages from the install rules: on Linux one Debian package per component (hazeboard,
# hazeboard-service), on Windows an installer and a ZIP with the program, its DLLs and plugins.
# `make package` (or the build's `package` target) writes them into the build directory.
include_guard(GLOBAL)

set(HAZEBOARD_HOMEPAGE "https://github.com/hazeboard/hazeboard")
set(HAZEBOARD_PACKAGE_MAINTAINER "The Hazeboard developers <hazeboard@users.noreply.github.com>"
    CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME hazeboard)
set(CPACK_PACKAGE_VENDOR "${HAZEBOARD_VENDOR}")
set(CPACK_PACKAGE_CONTACT "${HAZEBOARD_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${HAZEBOARD_HOMEPAGE}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
# Independent of the umask of whoever builds the package.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # An NSIS installer and a ZIP of the same files: the program, its DLLs and Qt plugins, and
  # the local service with its DLLs and sample data.
  set(CPACK_GENERATOR NSIS ZIP)
  set(CPACK_MONOLITHIC_INSTALL ON)
  set(CPACK_PACKAGE_FILE_NAME "hazeboard-${PROJECT_VERSION}-win64")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY Hazeboard)
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Hazeboard)
  set(CPACK_NSIS_PACKAGE_NAME Hazeboard)
  set(CPACK_NSIS_DISPLAY_NAME "空气质量查询 (Hazeboard)")
  set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  # Start menu: the folder Hazeboard with the shortcut 空气质量查询, which shows the program's
  # own icon, and the uninstaller's.
  set(CPACK_PACKAGE_EXECUTABLES hazeboard "空气质量查询")
  set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\hazeboard.exe")
  set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/resources/hazeboard.ico")
  set(CPACK_NSIS_MUI_UNIICON "${PROJECT_SOURCE_DIR}/resources/hazeboard.ico")
  set(CPACK_NSIS_URL_INFO_ABOUT "${HAZEBOARD_HOMEPAGE}")
  # Without it makensis writes an ANSI installer, in which the Chinese names turn into "?".
  set(CPACK_NSIS_DEFINES "Target amd64-unicode")
  include("${PROJECT_SOURCE_DIR}/packaging/windows/installer.cmake")
  if(TARGET hazeboard)
    include(HazeboardWindowsNotices)
    hazeboard_install_windows_notices()
  endif()
  # The local service beside the program, registered and started by the installer.
  if(TARGET hazeboard-service)
    set(nsis_dir "${PROJECT_SOURCE_DIR}/packaging/windows")
    # Quoted as in installer.cmake: CPackConfig.cmake reads these once more.
    string(APPEND CPACK_NSIS_EXTRA_INSTALL_COMMANDS
           "\n!include /CHARSET=UTF8 \\\"${nsis_dir}/service-install.nsh\\\"")
    string(APPEND CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
           "\n!include /CHARSET=UTF8 \\\"${nsis_dir}/service-uninstall.nsh\\\"")
  endif()
  include(CPack)
  return()
endif()

# Debian wants in each package a copyright file (its own: debian/<package>.copyright), a
# changelog and a manual page for each command, the last two compressed by gzip -9n (no name
# or time stamp: the same bytes each time).
set(packaging "${PROJECT_SOURCE_DIR}/packaging")
set(compressed "${PROJECT_BINARY_DIR}/packaging")
set(gzipped)
foreach(text IN ITEMS debian/changelog man/hazeboard.1 man/hazeboard-service.1)
  cmake_path(GET text FILENAME name)
  add_custom_command(OUTPUT "${compressed}/${name}.gz"
    COMMAND gzip -9n -c "${packaging}/${text}" > "${compressed}/${name}.gz"
    DEPENDS "${packaging}/${text}" VERBATIM)
  list(APPEND gzipped "${compressed}/${name}.gz")
endforeach()
add_custom_target(hazeboard_packaging_docs ALL DEPENDS ${gzipped})

# One package per component this build has, named after its command.
set(CPACK_COMPONENTS_ALL)
set(components program service)
set(commands hazeboard hazeboard-service)
foreach(component command IN ZIP_LISTS components commands)
  if(TARGET ${command})
    list(APPEND CPACK_COMPONENTS_ALL ${component})
    install(FILES "${packaging}/debian/${command}.copyright" RENAME copyright
            DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${command}" COMPONENT ${component})
    install(FILES "${compressed}/changelog.gz"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${command}" COMPONENT ${component})
    install(FILES "${compressed}/${command}.1.gz"
            DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT ${component})
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE hazeboard)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME hazeboard)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
# The X11 and Wayland platform plugins: without one the window cannot open. libcurl is loaded
# at the first query rather than linked, so dpkg-shlibdeps cannot see it; the fetch needs
# CURLOPT_PROTOCOLS_STR, new in 7.85.0.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "qt6-qpa-plugins, libcurl4 (>= 7.85.0)")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS fonts-noto-cjk)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS hazeboard-service)
# Qt's catalogue qtbase_zh_CN.qm, which the program reads at start for Qt's texts in Chinese.
string(APPEND CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS ", qt6-translations-l10n")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION [=[air-quality index of Chinese cities
Hazeboard is a small desktop program that looks up the current air-quality
index (AQI) of a city in China: pick one of 190 cities or type a name, and it
shows the index, its grade, the main pollutant and the time of measurement,
as an air-quality service reports them over HTTP.
.
The package hazeboard-service provides such a service.]=])

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME hazeboard-service)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION net)
# CURLOPT_PROTOCOLS_STR, new in 7.85.0, as for the program.
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "libcurl4 (>= 7.85.0)")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_SERVICE_DESCRIPTION [=[local air-quality service for Hazeboard
hazeboard-service answers Hazeboard's air-quality queries and serves the
publisher's pages from hourly readings in CSV, with the AQI computed
after HJ 633. It comes with made-up sample data, which it serves when started
without --data.
.
With --feed it keeps its data directory supplied itself, from an archive of
the national network's daily city and station files that the deployer names.
.
The package installs a systemd unit, hazeboard-service.service, but neither
enables nor starts it: name the archive in /etc/default/hazeboard-service
(or put readings into /var/lib/hazeboard), then enable it.]=])

include(CPack)
