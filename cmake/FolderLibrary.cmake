# A static library made of every source file in the calling folder and its subfolders, linking
# Qt Widgets and the libraries given. `QT Gui` links that Qt module instead, and `QT NONE` no Qt
# at all, for the icon core that a program without a window uses; `EXCLUDE regex` leaves out
# the matching files. Each folder of src/ is one, as in src/browsing/CMakeLists.txt:
#
#   qb_folder_library(qb_browsing qb_platform)
#
# A file added to the folder joins the library at the next build, which globs the folder again.
function(qb_folder_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "QT;EXCLUDE" "")
  if(NOT arg_QT)
    set(arg_QT Widgets)
  endif()
  set(qt_library Qt6::${arg_QT})
  set(moc ON)
  if(arg_QT STREQUAL "NONE")
    set(qt_library)
    set(moc OFF)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${arg_EXCLUDE}")
    list(FILTER headers EXCLUDE REGEX "${arg_EXCLUDE}")
  endif()
  if(NOT sources)
    # A folder that holds nothing yet still links, so that its dependants build.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE qb_build_options ${qt_library} ${arg_UNPARSED_ARGUMENTS})
    return()
  endif()
  add_library(${name} STATIC ${sources} ${headers})
  set_target_properties(${name} PROPERTIES AUTOMOC ${moc} AUTORCC ${moc})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC qb_build_options ${qt_library} ${arg_UNPARSED_ARGUMENTS})
endfunction()
