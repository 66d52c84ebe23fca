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
# File managers find the thumbnailer through this entry.
install(FILES packaging/quillbeck.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers COMPONENT thumbnailer)

# Manual pages and the changelog go compressed, without a time stamp in the gzip header, so that
# the same sources always give the same package.
set(QB_COMPRESSED)
foreach(source IN ITEMS packaging/man/quillbeck.1 packaging/man/quillbeck-thumbnailer.1 packaging/changelog)
  get_filename_component(name ${source} NAME)
  set(compressed ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/compressed
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/${source} > ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    COMMENT "Compressing ${name}")
  list(APPEND QB_COMPRESSED ${compressed})
endforeach()
add_custom_target(compressed_documents ALL DEPENDS ${QB_COMPRESSED})
install(FILES ${CMAKE_BINARY_DIR}/compressed/quillbeck.1.gz ${CMAKE_BINARY_DIR}/compressed/quillbeck-thumbnailer.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/compressed/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(QB_THUMBNAILER_STATIC)
  # Why the statically linked thumbnailer holds copies of libraries, where lintian looks for it.
  install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quillbeck)
  # The archives it is linked from, the compiler's own (C and C++ libraries, its runtime support)
  # as the compiler finds them, for the package's Static-Built-Using field.
  set(CPACK_QB_STATIC_ARCHIVES ${PNG_STATIC_ARCHIVE} ${ZLIB_STATIC_ARCHIVE} ${SECCOMP_STATIC_ARCHIVE})
  foreach(name IN ITEMS libc.a libstdc++.a libgcc.a libgcc_eh.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
      OUTPUT_VARIABLE archive OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT IS_ABSOLUTE "${archive}")
      message(FATAL_ERROR "The compiler finds no ${name} to link the thumbnailer statically with")
    endif()
    list(APPEND CPACK_QB_STATIC_ARCHIVES ${archive})
  endforeach()
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/StaticBuiltUsing.cmake)
endif()

set(CPACK_PACKAGE_NAME quillbeck)
set(CPACK_PACKAGE_VENDOR "Quillbeck")
set(CPACK_PACKAGE_CONTACT "Quillbeck developers <dev@quillbeck.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shows the icon held in an icon, program or library file")
# The extended description; CPack puts the summary above it and indents it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Quillbeck is a small desktop utility that shows the icon held in a file. Walk
the file system with a drive selector, a directory list and a file list;
select an icon file, a Windows program or a library and its icon is shown
enlarged in a preview with its width and height. The icon of a program or
library can also be saved as a 16-colour icon file.

The package also holds a thumbnailer, so that file managers which follow the
freedesktop.org thumbnailer convention (GNOME Files, Nemo, Caja, and Thunar
through tumbler) show the icons of Windows programs and libraries (PE32,
PE32+ and 16-bit NE) as their thumbnails.]=])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Debian ships programs without their symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_INSTALL_DIRECTORY quillbeck)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Japanese captions need the Japanese font; the shared libraries are found by shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-horai-umefont")
set(CPACK_GENERATOR DEB)
include(CPack)
