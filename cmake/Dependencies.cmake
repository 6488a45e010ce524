# Every library comes from the system; scripts/setup.sh names the Debian packages.
find_package(CURL REQUIRED)
find_package(fmt REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
find_package(nlohmann_json REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
find_package(tomlplusplus REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(Brotli REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(WebKit REQUIRED IMPORTED_TARGET webkit2gtk-4.1>=2.40)

find_program(NODE node REQUIRED)
