# The tests of the Windows build, run under Wine. They are the groups' tests that need no server
# on the build machine: the servers' tests (the simulator, the service, the command-line tool
# against them) run in the Linux build; only the Windows service's own test is here.
add_library(ravonde_test_support STATIC support/temp_dir.cpp support/run_program.cpp
                                        support/small_disk.cpp support/win32_process.cpp
                                        support/win32_rights.cpp support/service_key.cpp)
target_include_directories(ravonde_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(ravonde_test_support PUBLIC ravonde_core GTest::gtest)

ravonde_add_test(base_tests base/currency_test.cpp base/date_time_test.cpp
                 base/ui_dispatcher_test.cpp base/build_settings_test.cpp base/ini_file_test.cpp
                 base/codepage_test.cpp base/regex_test.cpp base/text_helpers_test.cpp
                 base/json_test.cpp base/command_line_test.cpp)
target_link_libraries(base_tests PRIVATE ravonde_win32_iconv)
ravonde_add_test(service_tests service/cipher_test.cpp)
ravonde_add_test(alimama_tests alimama/query_test.cpp alimama/records_test.cpp)
ravonde_add_test(store_tests store/material_library_test.cpp store/user_settings_test.cpp)
target_sources(store_tests PRIVATE support/win32_process.cpp)
target_link_libraries(store_tests PRIVATE SQLite::SQLite3)
ravonde_add_test(conversion_tests conversion/text_steps_test.cpp conversion/conver_log_test.cpp
                 conversion/result_panels_test.cpp conversion/templates_test.cpp
                 conversion/token_patterns_test.cpp)
ravonde_add_test(coupons_tests coupons/coupon_fixtures.cpp coupons/xlsx_fixtures.cpp
                 coupons/good_coupons_test.cpp coupons/xls_row_stream_test.cpp
                 coupons/xlsx_reader_test.cpp coupons/coupon_import_test.cpp)
find_package(ZLIB REQUIRED)
target_link_libraries(coupons_tests PRIVATE ZLIB::ZLIB)
# Imports run the reader beside the test program.
add_dependencies(coupons_tests ravonde-xls-reader)
ravonde_add_test(sending_tests sending/qq_rich_edit_test.cpp sending/picture_decoder_test.cpp
                 sending/test_pictures.cpp sending/shortcut_test.cpp
                 sending/group_sending_test.cpp sending/timed_sending_test.cpp)
target_link_libraries(sending_tests PRIVATE JPEG::JPEG PNG::PNG GIF::GIF)
ravonde_add_test(app_tests app/orders_query_test.cpp app/search_results_test.cpp
                 app/material_lines_test.cpp)
ravonde_add_test(http_tests http/retry_policy_test.cpp)
ravonde_add_test(platform_tests platform/ie_version_test.cpp platform/win32_test.cpp
                 platform/folders_test.cpp)

# Group sending end to end: ravonde-cli send typing into the Win32 stand-in chat clients.
add_subdirectory(sending/win32_standin)
ravonde_add_test(win32_send_tests LABEL desktop sending/win32_send_test.cpp
                 sending/test_pictures.cpp)
target_link_libraries(win32_send_tests PRIVATE make_shortcut bcrypt JPEG::JPEG PNG::PNG GIF::GIF)
add_dependencies(win32_send_tests ravonde-cli chat-standin-win32)

# ravonde-service as a Windows program, answering the command-line tool's channel on loopback.
ravonde_add_test(windows_service_tests service/windows_service_test.cpp)
add_dependencies(windows_service_tests ravonde-service ravonde-cli)
