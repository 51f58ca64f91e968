find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
if(WIN32)
  # Debian's MinGW zlib comes as a DLL too: the programs must need none beside them.
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
# Windows has its own TLS (Schannel, through curl) and cipher (CNG): no OpenSSL there.
if(NOT WIN32)
  find_package(OpenSSL REQUIRED)
endif()
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(GIF REQUIRED)
find_package(pugixml REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(FREEXL REQUIRED IMPORTED_TARGET freexl)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
if(WIN32)
  # FreeXL converts its cell texts with iconv, which Windows lacks: ours sits on the system's
  # code pages.
  add_subdirectory(${CMAKE_SOURCE_DIR}/src/platform/win32/iconv ${CMAKE_BINARY_DIR}/win32_iconv)
  target_link_libraries(PkgConfig::FREEXL INTERFACE ravonde_win32_iconv)
  # Static libraries name what they need themselves only in their private flags.
  find_package(ZLIB REQUIRED)
  target_link_libraries(PkgConfig::LIBZIP INTERFACE ZLIB::ZLIB)
  # PCRE2 is static here: no file that includes its header may take its functions from a DLL.
  add_compile_definitions(PCRE2_STATIC)
endif()

if(RAVONDE_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(RAVONDE_BENCH)
  find_package(benchmark REQUIRED)
endif()

if(RAVONDE_DESKTOP)
  find_package(Qt6 COMPONENTS Widgets WebEngineWidgets Network Gui)
  if(NOT Qt6_FOUND)
    message(FATAL_ERROR "The desktop program needs Qt 6 with WebEngine (scripts/install-deps.sh "
                        "installs it). Configure with -DRAVONDE_DESKTOP=OFF to build without it.")
  endif()
endif()
