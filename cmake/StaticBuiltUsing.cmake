# Run by cpack after it has made the Debian package (CPACK_POST_BUILD_SCRIPTS): adds the
# Static-Built-Using field, Debian's record of the source packages whose code a statically linked
# program holds, so that a security fix in one of them shows which packages must be built again.
# CPack writes only the control fields it knows, so the package is opened and built again with
# dpkg-deb, its files unchanged.
#
# CPACK_QB_STATIC_ARCHIVES names the archives the thumbnailer was linked from; each is traced to
# the binary package that installed it and from there to its source package and version.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(sources)
foreach(archive IN LISTS CPACK_QB_STATIC_ARCHIVES)
  file(REAL_PATH "${archive}" archive)
  execute_process(COMMAND dpkg-query --search "${archive}"
    OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  # "libpng-dev:amd64: /usr/lib/x86_64-linux-gnu/libpng16.a"
  string(REGEX REPLACE "[:,].*" "" package "${owner}")
  execute_process(
    COMMAND dpkg-query --show "--showformat=\${source:Package} (= \${source:Version})" "${package}"
    OUTPUT_VARIABLE source COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND sources "${source}")
endforeach()
list(REMOVE_DUPLICATES sources)
list(SORT sources)
list(JOIN sources ", " static_built_using)
if(static_built_using STREQUAL "")
  message(FATAL_ERROR "No source package found for the archives: ${CPACK_QB_STATIC_ARCHIVES}")
endif()

foreach(package_file IN LISTS CPACK_PACKAGE_FILES)
  set(unpacked "${CPACK_TOPLEVEL_DIRECTORY}/static-built-using")
  file(REMOVE_RECURSE "${unpacked}")
  execute_process(COMMAND dpkg-deb --raw-extract "${package_file}" "${unpacked}"
    COMMAND_ERROR_IS_FATAL ANY)
  # CPack ends the fields with an empty line, which would make the new field a second paragraph.
  file(READ "${unpacked}/DEBIAN/control" control)
  string(STRIP "${control}" control)
  file(WRITE "${unpacked}/DEBIAN/control" "${control}\nStatic-Built-Using: ${static_built_using}\n")
  execute_process(COMMAND dpkg-deb --root-owner-group --build "${unpacked}" "${package_file}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${unpacked}")
  message(STATUS "Static-Built-Using: ${static_built_using}")
endforeach()
