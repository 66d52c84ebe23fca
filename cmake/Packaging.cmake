# Installation into the standard places. The Debian package is built from debian/ (dh with this
# build), so everything a package holds is installed from here.
include(GNUInstallDirs)

set(QB_APP_ID org.quillbeck.Quillbeck)

# The theme icons are exported from the program's own icon at build time, so that they never
# differ from it: the 48-pixel image itself, and a 256-pixel one for software centres and menus on
# scaled screens, enlarged in sharp blocks (5 times, centred).
add_executable(export_icon tools/export_icon.cpp)
target_link_libraries(export_icon PRIVATE Qt6::Gui)
set(QB_THEME_ICONS)
foreach(size IN ITEMS 48 256)
  set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${QB_APP_ID}.png)
  if(size EQUAL 48)
    set(size_argument)
  else()
    set(size_argument ${size})
  endif()
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND export_icon ${PROJECT_SOURCE_DIR}/src/main_window/MAINICON.ico ${icon} ${size_argument}
    DEPENDS export_icon ${PROJECT_SOURCE_DIR}/src/main_window/MAINICON.ico
    COMMENT "Exporting the program icon at ${size} pixels for the icon theme")
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  list(APPEND QB_THEME_ICONS ${icon})
endforeach()
add_custom_target(theme_icon ALL DEPENDS ${QB_THEME_ICONS})

install(FILES packaging/${QB_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${QB_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# File managers find the thumbnailer through this entry.
install(FILES packaging/quillbeck.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers COMPONENT thumbnailer)
install(FILES packaging/man/quillbeck.1 packaging/man/quillbeck-thumbnailer.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
