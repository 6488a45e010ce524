# What `cmake --install` puts on a Linux system, and the .deb that CPack makes of it: the program,
# its desktop entry and its icons. The harness and the tests are never installed.
include(GNUInstallDirs)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/product.json)
file(READ ${PROJECT_SOURCE_DIR}/product.json product)
foreach(key identifier tagline authors support_email download_site)
  string(JSON ${key} GET "${product}" ${key})
endforeach()

install(TARGETS orvana)
configure_file(packaging/orvana.desktop.in ${identifier}.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${identifier}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
set(icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(size 32x32 128x128)
  install(FILES packaging/icons/${size}.png DESTINATION ${icons}/${size}/apps
    RENAME ${identifier}.png)
endforeach()
install(FILES packaging/icons/128x128@2x.png DESTINATION ${icons}/256x256/apps
  RENAME ${identifier}.png)
install(FILES packaging/icons/icon.svg DESTINATION ${icons}/scalable/apps RENAME ${identifier}.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvana)
set(CPACK_PACKAGE_VENDOR ${authors})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${tagline})
set(CPACK_PACKAGE_DESCRIPTION "A desktop companion for Codex, in Chinese. It points Codex at an API \
relay and back without losing your own login, installs and localizes the Codex app, lets a paired \
phone drive Codex through a chat bot, and installs skills.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${download_site})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${authors} <${support_email}>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs that it runs, the font that its page needs, and libcurl, which it loads itself: from
# the version that has all the functions it looks up (curl_library.cc), as the linker would ask.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "bubblewrap, fonts-noto-cjk, libcurl4 (>= 7.68.0), procps, xdg-utils")
include(CPack)
