# Installing like a desktop program, and the Debian package made from the same rules.
# The program finds its bundled music at <prefix>/share/tamvisk/music/ beside <prefix>/bin/,
# so the two folders are fixed here rather than taken from GNUInstallDirs (whose lib and share
# names may vary by platform).
install(TARGETS tamvisk RUNTIME DESTINATION bin)
# The video module, loaded by --render from ../lib/tamvisk/ beside bin/.
install(TARGETS tamvisk_video LIBRARY DESTINATION lib/tamvisk)
file(GLOB BUNDLED_MUSIC CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/music/*.ogg
     ${CMAKE_SOURCE_DIR}/music/*.mp3 ${CMAKE_SOURCE_DIR}/music/music.cfg)
install(FILES ${BUNDLED_MUSIC} DESTINATION share/tamvisk/music)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/tamvisk.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/org.tamvisk.tamvisk.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/tamvisk.1 DESTINATION share/man/man1)
# The licence: the Debian package's copyright file (machine-readable, desktop/copyright) where
# Debian looks for it; the full GPL-3.0 text is /usr/share/common-licenses/GPL-3 there.
install(FILES ${CMAKE_SOURCE_DIR}/desktop/copyright DESTINATION share/doc/tamvisk)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/desktop/icons/${size}/tamvisk.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

# cpack -G DEB: tamvisk_<version>_<arch>.deb, installed under /usr. Depends come from the shared
# libraries the program links (dpkg-shlibdeps), plus what it needs without linking it: the fonts
# its lettering is matched to, and libGL, which SDL opens at run time for the GL context (it
# brings Mesa's drivers).
set(CPACK_PACKAGE_NAME tamvisk)
set(CPACK_PACKAGE_VENDOR "The Tamvisk developers")
# GPL-3.0-or-later; shown by the package makers that show a licence (not the Debian one, whose
# copyright file is installed above).
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "The Tamvisk developers <maintainers@tamvisk.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "music player drawn as one animated painted landscape")
set(CPACK_PACKAGE_DESCRIPTION "Tamvisk plays music files, folders and playlists while one animated \
OpenGL picture fills the screen: a painted valley, glowing particle flocks, a petal rosette \
pulsing with the bass and a control panel scrolling the title in 3D letters.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, libgl1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-extra")
include(CPack)
