# Installation into the standard places, and the Debian package.
include(GNUInstallDirs)

set(QB_APP_ID org.quillbeck.Quillbeck)

# The theme icon is exported from the program's own icon at build time, so the two never differ.
add_executable(export_icon tools/export_icon.cpp)
target_link_libraries(export_icon PRIVATE Qt6::Gui)
set(QB_THEME_ICON ${CMAKE_BINARY_DIR}/${QB_APP_ID}.png)
add_custom_command(
  OUTPUT ${QB_THEME_ICON}
  COMMAND export_icon ${PROJECT_SOURCE_DIR}/src/main_window/MAINICON.ico ${QB_THEME_ICON}
  DEPENDS export_icon ${PROJECT_SOURCE_DIR}/src/main_window/MAINICON.ico
  COMMENT "Exporting the program icon for the icon theme")
add_custom_target(theme_icon ALL DEPENDS ${QB_THEME_ICON})

install(FILES packaging/${QB_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${QB_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QB_THEME_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)

set(CPACK_PACKAGE_NAME quillbeck)
set(CPACK_PACKAGE_VENDOR "Quillbeck")
set(CPACK_PACKAGE_CONTACT "Quillbeck developers <dev@quillbeck.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Shows the icon held in an icon, program or library file")
set(CPACK_PACKAGE_INSTALL_DIRECTORY quillbeck)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Japanese captions need the Japanese font; the shared libraries are found by shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-horai-umefont")
set(CPACK_GENERATOR DEB)
include(CPack)
