# The portable Windows package: a ZIP whose one folder is the program folder, with the programs,
# the service's demo catalogue where the service looks for it (demo beside the .exe) and a
# README for the user. The programs are linked statically and need no DLL but the system's. The
# token table needs no file: the program writes TokenPatterns.txt from its own copy.

# Packing does not build the tests first: build the three programs (scripts/build-windows.sh
# builds everything), then run cpack.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(TARGETS ravonde-cli ravonde-service ravonde-xls-reader RUNTIME DESTINATION .)
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/demo/ DESTINATION demo)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Ravonde)
set(CPACK_PACKAGE_VENDOR Ravonde)
set(CPACK_PACKAGE_FILE_NAME Ravonde-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The line tables of the test build are no use to a user and make the programs several times
# larger.
set(CPACK_STRIP_FILES ON)
include(CPack)
