# Installing the game the way Linux games are installed, and the Debian package made from that.
#
# cmake --install puts tessary into bin, its data files into share/tessary, and the menu entry,
# icons, metainfo and man pages into their standard places; DESTDIR and CMAKE_INSTALL_PREFIX work as
# usual. The game finds share/tessary from its own location, so a moved install keeps working.
include(GNUInstallDirs)

set(TESSARY_APP_ID io.github.tessary.Tessary)
set(TESSARY_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tessary)

target_compile_definitions(tessary PRIVATE TESSARY_VERSION="${PROJECT_VERSION}")
# The installed data folder as seen from the installed binary's folder.
file(RELATIVE_PATH tessary_data_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/tessary)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/app/datafiles.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS TESSARY_DATA_FROM_BIN="${tessary_data_from_bin}")

# The icon: a gem drawn by the game's own tile renderer at each size of the hicolor theme.
find_package(PNG REQUIRED)
add_executable(makeicon tools/makeicon.cpp)
target_link_libraries(makeicon PRIVATE tessary_tiles PNG::PNG)
set(TESSARY_ICON_SIZES 16 32 48 64 128 256)
set(tessary_icons)
foreach(size ${TESSARY_ICON_SIZES})
  list(APPEND tessary_icons ${CMAKE_BINARY_DIR}/icons/${size}.png)
endforeach()
add_custom_command(OUTPUT ${tessary_icons}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons
  COMMAND makeicon ${CMAKE_BINARY_DIR}/skysphere.bmp ${CMAKE_BINARY_DIR}/icons ${TESSARY_ICON_SIZES}
  DEPENDS makeicon ${CMAKE_BINARY_DIR}/skysphere.bmp VERBATIM)
add_custom_target(icons ALL DEPENDS ${tessary_icons})

install(TARGETS tessary RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/font.dat ${CMAKE_BINARY_DIR}/skysphere.bmp DESTINATION ${TESSARY_INSTALL_DATADIR})
install(FILES data/${TESSARY_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${TESSARY_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${TESSARY_ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${TESSARY_APP_ID}.png)
endforeach()
# Every man page in data/, so the pages of the other programs are installed beside the game's.
file(GLOB tessary_man_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*.6)
install(FILES ${tessary_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The Debian package: cpack -G DEB in the build folder makes tessary_<version>_<arch>.deb, its
# dependencies worked out by dpkg-shlibdeps from the installed programs.
set(CPACK_PACKAGE_NAME tessary)
set(CPACK_PACKAGE_VENDOR "Tessary developers")
set(CPACK_PACKAGE_CONTACT "Tessary developers <tessary@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Falling-gem puzzle game")
set(CPACK_PACKAGE_DESCRIPTION "A full-screen falling-gem puzzle: line up three or more gems of one colour,
make squares for their special effects and chain clears into smashes for doubled points.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/tessary/tessary")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# The e2e test of the package installs it system-wide, so it runs only as root and skips otherwise.
if(TEST e2e_package)
  set_tests_properties(e2e_package PROPERTIES SKIP_RETURN_CODE 77)
endif()
