# The tests of the Windows build, run under Wine. The tests that need the simulator or the service
# start the Linux build's programs (RAVONDE_NATIVE_BUILD, built first) through the native tether
# and trust the simulator's CA file through caBundle; the Windows service's own test starts
# ravonde-service.exe. Left to the Linux build: the tests that make certificates in process with
# OpenSSL (https_test, resolve_link_test), the import through ravonde-cli that kills it midway
# (coupon_import_cli_test), the POSIX shell's (shell_test),
# the service's limits (service_limits_test: raw POSIX sockets) and its crash reports
# (crash_report_test: the system log).
set(RAVONDE_NATIVE_BUILD "${CMAKE_SOURCE_DIR}/build" CACHE PATH
    "The Linux build whose platform-sim, ravonde-service and tether the tests start")
add_library(ravonde_test_support STATIC support/temp_dir.cpp support/run_program.cpp
                                        support/small_disk.cpp support/platform_sim.cpp
                                        support/service_process.cpp support/win32_process.cpp
                                        support/server_child_win32.cpp support/scripted_server.cpp
                                        support/loopback_socket.cpp support/loopback_listener.cpp
                                        support/raw_http_capture.cpp
                                        support/oversize_server.cpp support/win32_rights.cpp
                                        support/service_key.cpp support/run_cli_win32.cpp
                                        support/servers.cpp)
target_include_directories(ravonde_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(ravonde_test_support PUBLIC ravonde_core ravonde_platform_fake GTest::gtest
                                                  PkgConfig::HTTPLIB ws2_32
                                           PRIVATE CURL::libcurl)
set_source_files_properties(support/server_child_win32.cpp PROPERTIES COMPILE_DEFINITIONS
                            "RAVONDE_NATIVE_BUILD=\"${RAVONDE_NATIVE_BUILD}\"")

ravonde_add_test(base_tests base/currency_test.cpp base/date_time_test.cpp
                 base/ui_dispatcher_test.cpp base/build_settings_test.cpp base/ini_file_test.cpp
                 base/codepage_test.cpp base/regex_test.cpp base/text_helpers_test.cpp
                 base/json_test.cpp base/command_line_test.cpp)
target_link_libraries(base_tests PRIVATE ravonde_win32_iconv)
ravonde_add_test(service_tests service/cipher_test.cpp)
ravonde_add_test(service_channel_tests service/channel_test.cpp service/commands_test.cpp
                 service/service_test.cpp service/oversize_reply_test.cpp)
target_link_libraries(service_channel_tests PRIVATE PNG::PNG)
ravonde_add_test(alimama_tests alimama/query_test.cpp alimama/records_test.cpp)
ravonde_add_test(alimama_http_tests alimama/platform_fixture.cpp alimama/parse_reply_test.cpp
                 alimama/platform_request_test.cpp)
ravonde_add_test(alimama_links_tests alimama/links_fixture.cpp alimama/find_links_test.cpp
                 alimama/coupon_details_test.cpp alimama/item_search_test.cpp
                 alimama/oversize_reply_test.cpp)
target_link_libraries(alimama_links_tests PRIVATE CURL::libcurl)
ravonde_add_test(alimama_account_tests alimama/account_fixture.cpp alimama/ad_zones_test.cpp
                 alimama/account_login_test.cpp alimama/account_reports_test.cpp
                 alimama/promotion_links_test.cpp alimama/account_cli_test.cpp)
target_link_libraries(alimama_account_tests PRIVATE CURL::libcurl)
ravonde_add_test(store_tests store/material_library_test.cpp store/user_settings_test.cpp)
target_link_libraries(store_tests PRIVATE SQLite::SQLite3)
ravonde_add_test(conversion_tests conversion/text_steps_test.cpp conversion/conver_log_test.cpp
                 conversion/result_panels_test.cpp conversion/templates_test.cpp
                 conversion/token_patterns_test.cpp conversion/conversion_fixture.cpp
                 conversion/pipeline_test.cpp conversion/quick_conversion_test.cpp
                 conversion/enhanced_recognition_test.cpp conversion/convert_cli_test.cpp)
ravonde_add_test(coupons_tests coupons/coupon_fixtures.cpp coupons/xlsx_fixtures.cpp
                 coupons/good_coupons_test.cpp coupons/xls_row_stream_test.cpp
                 coupons/xlsx_reader_test.cpp coupons/coupon_import_test.cpp
                 coupons/coupon_page_test.cpp coupons/download_test.cpp)
find_package(ZLIB REQUIRED)
target_link_libraries(coupons_tests PRIVATE ravonde_spreadsheet ZLIB::ZLIB)
# Imports run the reader beside the test program.
add_dependencies(coupons_tests ravonde-xls-reader)
ravonde_add_test(sending_tests sending/qq_rich_edit_test.cpp sending/picture_decoder_test.cpp
                 sending/test_pictures.cpp sending/shortcut_test.cpp
                 sending/group_sending_test.cpp sending/timed_sending_test.cpp
                 sending/chat_client_profile_test.cpp)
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
