# Every library comes from the system; scripts/setup.sh names the Debian packages.
find_package(Boost 1.81 REQUIRED)
find_package(CURL REQUIRED)
find_package(fmt REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
find_package(LibArchive REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
find_package(tomlplusplus REQUIRED)
find_package(ZLIB REQUIRED)
find_library(LEVELDB leveldb REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(Brotli REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(Plist REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(QrCodeGen REQUIRED IMPORTED_TARGET qrcodegencpp)
pkg_check_modules(WebKit REQUIRED IMPORTED_TARGET webkit2gtk-4.1>=2.40)
# The window asks the X display whether an input method server runs.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
# GTK asks for all of a program's symbols to be exported, for the signal handlers that GtkBuilder
# looks up by name. No window here is built that way, and the names would take 0.6 MiB of memory.
get_target_property(webkit_options PkgConfig::WebKit INTERFACE_LINK_OPTIONS)
list(REMOVE_ITEM webkit_options -Wl,--export-dynamic)
set_target_properties(PkgConfig::WebKit PROPERTIES INTERFACE_LINK_OPTIONS "${webkit_options}")

find_program(NODE node REQUIRED)
# The page is bundled with Node packages that only `npm ci` installs: without them the build would
# fail halfway, so configuring stops here.
execute_process(
  COMMAND ${NODE} --input-type=module -e "await import('esbuild'); await import('pngjs')"
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} RESULT_VARIABLE node_packages_missing
  OUTPUT_QUIET ERROR_QUIET)
if(node_packages_missing)
  message(FATAL_ERROR "The Node packages that bundle the page are not installed. Run ./test, "
    "which installs what is missing, or `npm ci` in ${PROJECT_SOURCE_DIR}.")
endif()
