# Install rules and the Debian packages (cpack in the build folder):
#   ravonde          the desktop program, its command-line front and the spreadsheet reader, with
#                    the desktop entry, icons, AppStream data and manual pages
#   ravonde-service  the command service, run by systemd as a user of its own
# Installed files never name the build or source tree.
include(GNUInstallDirs)

set(RAVONDE_MAINTAINER "The Ravonde developers <maintainers@ravonde.org>")
set(RAVONDE_RELEASE_DATE "2026-12-17")
set(RAVONDE_RELEASE_DATE_RFC2822 "Thu, 17 Dec 2026 12:00:00 +0000")
set(RAVONDE_SERVICE_CONFIG "${CMAKE_INSTALL_FULL_SYSCONFDIR}/ravonde-service/ravonde-service.conf")
set(RAVONDE_SYSTEMD_UNIT_DIR "/lib/systemd/system" CACHE PATH
    "Where the system service's unit is installed")
if(RAVONDE_SERVICE_KEY STREQUAL "")
  set(RAVONDE_BUILD_HAS_SERVICE_KEY no)
else()
  set(RAVONDE_BUILD_HAS_SERVICE_KEY yes)
endif()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

find_program(RAVONDE_GZIP gzip REQUIRED)
find_program(RAVONDE_RSVG_CONVERT rsvg-convert)

set(packaging_src ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${PROJECT_BINARY_DIR}/packaging)
set(generated_files)

# A file compressed the way Debian wants it: gzip -9, without name and time stamp.
function(ravonde_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${RAVONDE_GZIP} -9nc ${input} > ${output}
    DEPENDS ${input}
    VERBATIM)
endfunction()

# Manual pages and changelogs.
foreach(page ravonde ravonde-cli ravonde-service)
  configure_file(${packaging_src}/doc/${page}.1 ${packaging_out}/${page}.1 @ONLY)
  ravonde_gzip(${packaging_out}/${page}.1 ${packaging_out}/${page}.1.gz)
  list(APPEND generated_files ${packaging_out}/${page}.1.gz)
endforeach()
foreach(RAVONDE_PACKAGE ravonde ravonde-service)
  configure_file(${packaging_src}/doc/changelog.in ${packaging_out}/${RAVONDE_PACKAGE}/changelog
                 @ONLY)
  ravonde_gzip(${packaging_out}/${RAVONDE_PACKAGE}/changelog
               ${packaging_out}/${RAVONDE_PACKAGE}/changelog.gz)
  list(APPEND generated_files ${packaging_out}/${RAVONDE_PACKAGE}/changelog.gz)
endforeach()

# Icons of the usual sizes, drawn from the one SVG.
set(icon_id org.ravonde.Ravonde)
set(icon_sizes 16 22 24 32 48 64 128 256)
if(RAVONDE_RSVG_CONVERT)
  foreach(size ${icon_sizes})
    set(png ${packaging_out}/icons/${size}/${icon_id}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_out}/icons/${size}
      COMMAND ${RAVONDE_RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
              ${packaging_src}/desktop/${icon_id}.svg
      DEPENDS ${packaging_src}/desktop/${icon_id}.svg
      VERBATIM)
    list(APPEND generated_files ${png})
  endforeach()
else()
  message(WARNING "rsvg-convert (librsvg2-bin) not found: only the scalable icon is installed")
  set(icon_sizes)
endif()
add_custom_target(ravonde-package-files ALL DEPENDS ${generated_files})

configure_file(${packaging_src}/desktop/${icon_id}.metainfo.xml
               ${packaging_out}/${icon_id}.metainfo.xml @ONLY)
configure_file(${packaging_src}/service/ravonde-service.service.in
               ${packaging_out}/ravonde-service.service @ONLY)
foreach(script postinst postrm)
  configure_file(${packaging_src}/service/${script}.in ${packaging_out}/deb/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endforeach()
configure_file(${packaging_src}/service/prerm ${packaging_out}/deb/prerm COPYONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)

# ravonde
set(programs ravonde-cli)
if(TARGET ravonde)
  list(PREPEND programs ravonde)
endif()
install(TARGETS ${programs} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ravonde)
# The import finds it there from the programs' folder (src/coupons/CMakeLists.txt).
install(TARGETS ravonde-xls-reader DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/ravonde
        COMPONENT ravonde)
install(FILES ${packaging_src}/desktop/${icon_id}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ravonde)
install(FILES ${packaging_out}/${icon_id}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ravonde)
install(FILES ${packaging_src}/desktop/${icon_id}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT ravonde)
foreach(size ${icon_sizes})
  install(FILES ${packaging_out}/icons/${size}/${icon_id}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          COMPONENT ravonde)
endforeach()
install(FILES ${packaging_out}/ravonde.1.gz ${packaging_out}/ravonde-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ravonde)
install(FILES ${packaging_src}/doc/copyright ${packaging_out}/ravonde/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ravonde COMPONENT ravonde)

# ravonde-service
install(TARGETS ravonde-service DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ravonde-service)
install(DIRECTORY ${PROJECT_BINARY_DIR}/tools/service/demo/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/ravonde-service/demo COMPONENT ravonde-service)
install(FILES ${packaging_out}/ravonde-service.service
        DESTINATION ${RAVONDE_SYSTEMD_UNIT_DIR} COMPONENT ravonde-service)
install(FILES ${packaging_out}/ravonde-service.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ravonde-service)
install(FILES ${packaging_src}/doc/copyright ${packaging_out}/ravonde-service/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ravonde-service COMPONENT ravonde-service)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ravonde)
set(CPACK_PACKAGE_VENDOR "The Ravonde developers")
set(CPACK_PACKAGE_CONTACT "${RAVONDE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_COMPONENTS_ALL ravonde ravonde-service)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RAVONDE_PACKAGE_NAME ravonde)
set(CPACK_DEBIAN_RAVONDE_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_RAVONDE_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n, xdg-utils")
set(CPACK_COMPONENT_RAVONDE_DESCRIPTION
    "desktop assistant for Taobao affiliates\n\
Ravonde converts promotional texts into the user's own affiliate links and\n\
tokens, searches products, keeps a material library and a coupon library,\n\
sends texts with pictures to QQ groups and WeChat chats, and shows the\n\
account's earnings and orders.\n\
.\n\
This package holds the desktop program, its command-line front ravonde-cli\n\
and the confined reader of coupon spreadsheets.")

set(CPACK_DEBIAN_RAVONDE-SERVICE_PACKAGE_NAME ravonde-service)
set(CPACK_DEBIAN_RAVONDE-SERVICE_PACKAGE_SECTION net)
set(CPACK_DEBIAN_RAVONDE-SERVICE_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_RAVONDE-SERVICE_PACKAGE_CONTROL_EXTRA
    "${packaging_out}/deb/postinst;${packaging_out}/deb/prerm;${packaging_out}/deb/postrm")
set(CPACK_DEBIAN_RAVONDE-SERVICE_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_COMPONENT_RAVONDE-SERVICE_DESCRIPTION
    "command service for the Ravonde affiliate assistant\n\
The service answers Ravonde's encrypted command channel, serves its welcome,\n\
notice and content pages, product pictures and short links, and keeps\n\
accounts and reports in SQLite. It listens on the loopback address only.\n\
.\n\
It runs under systemd as the user ravonde-service, with its state in\n\
/var/lib/ravonde-service and its key in /etc/ravonde-service.")

include(CPack)
