# Settings of the build. Every one is a default that a settings file named in the environment
# variable RAVONDE_SETTINGS can override at run time (see src/base/build_settings.h).
include(GNUInstallDirs)

set(RAVONDE_PROGRAM_VERSION "${PROJECT_VERSION}.0" CACHE STRING "Version string of the program (a path segment of every service address)")
# Read before the user's own settings file and RAVONDE_SETTINGS, each overriding key by key.
# Follows the install prefix unless given on the command line.
if(NOT DEFINED RAVONDE_SYSTEM_SETTINGS)
  set(RAVONDE_SYSTEM_SETTINGS "${CMAKE_INSTALL_FULL_SYSCONFDIR}/ravonde/settings.ini")
endif()
# On Windows the system's ANSI code page unless one is named, as the system's programs have it.
if(WIN32)
  set(RAVONDE_ANSI_CODEPAGE "" CACHE STRING "Code page of the program's ANSI text (empty: the system's)")
else()
  set(RAVONDE_ANSI_CODEPAGE "GB18030" CACHE STRING "Code page of the program's ANSI text")
endif()

# The maker's hosts have no public value: they default to our own service on loopback.
set(RAVONDE_SERVICE_HOST "127.0.0.1:8790" CACHE STRING "Host (and port) of the command service")
set(RAVONDE_SERVICE_KEY "" CACHE STRING "Key of the service channel (16 ASCII characters); set by the packager")
set(RAVONDE_CONTENT_HOST "127.0.0.1:8790" CACHE STRING "Host of the welcome-page content browsers")
set(RAVONDE_SALE_HOST "127.0.0.1:8790" CACHE STRING "Host of the promotion and withdrawal pages")
set(RAVONDE_SHORT_LINK_DOMAIN "127.0.0.1:8790" CACHE STRING "The maker's own short-link domain")
set(RAVONDE_PUBLIC_SHORT_LINK_DOMAIN_1 "t.cn" CACHE STRING "A public short-link service offered in the short-link choices")
set(RAVONDE_PUBLIC_SHORT_LINK_DOMAIN_2 "url.cn" CACHE STRING "The second public short-link service of the choices")
set(RAVONDE_CA_BUNDLE "" CACHE STRING "CA bundle for HTTPS; empty means the system's trusted roots")

# Host roles of the affiliate platform.
set(RAVONDE_PUBLISHER_HOST "pub.alimama.com" CACHE STRING "")
set(RAVONDE_PORTAL_HOST "www.alimama.com" CACHE STRING "")
set(RAVONDE_MEDIA_HOST "media.alimama.com" CACHE STRING "")
set(RAVONDE_MARKET_LOGIN_HOST "login.taobao.com" CACHE STRING "")
set(RAVONDE_MARKET_HOME_HOST "www.taobao.com" CACHE STRING "")
set(RAVONDE_COUPON_LANDING_HOST "uland.taobao.com" CACHE STRING "")
set(RAVONDE_MOBILE_SHOP_HOST "shop.m.taobao.com" CACHE STRING "")
set(RAVONDE_CLICK_HOST "s.click.taobao.com" CACHE STRING "")
set(RAVONDE_COUPON_APPLY_HOST "taoquan.taobao.com" CACHE STRING "")
set(RAVONDE_ITEM_HOST "item.taobao.com" CACHE STRING "")
set(RAVONDE_MALL_ITEM_HOST "detail.tmall.com" CACHE STRING "")
set(RAVONDE_TEMPLATE_ITEM_HOST "item.taobao.com" CACHE STRING "")
# Share links of the platform's app: a page whose script names the address shared. The app
# shares on more than one host: a comma-separated list.
set(RAVONDE_SHARE_HOSTS "m.tb.cn,c.tb.cn,e.tb.cn" CACHE STRING "")

configure_file(${CMAKE_SOURCE_DIR}/src/base/build_defaults.h.in
               ${CMAKE_BINARY_DIR}/generated/base/build_defaults.h @ONLY)
