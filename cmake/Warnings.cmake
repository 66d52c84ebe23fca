# Every target of ours gets the same warnings; QB_WERROR turns them into errors (CI does).
add_library(qb_build_options INTERFACE)
target_compile_options(qb_build_options INTERFACE -Wall -Wextra -Wpedantic)
if(QB_WERROR)
  target_compile_options(qb_build_options INTERFACE -Werror)
endif()
# In the sanitizer and fuzz builds the standard library checks its own preconditions too, so that
# an empty std::optional dereferenced or a std::span indexed past its end stops there.
if(QB_SANITIZE OR QB_BUILD_FUZZ)
  target_compile_definitions(qb_build_options INTERFACE _GLIBCXX_ASSERTIONS)
endif()
if(QB_SANITIZE)
  target_compile_options(qb_build_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(qb_build_options INTERFACE -fsanitize=address,undefined)
endif()
if(QB_BUILD_FUZZ)
  # The libraries the fuzz targets link: coverage for the fuzzer, and the sanitizers inside them
  # too, so that a bad read in our code is caught where it happens.
  target_compile_options(qb_build_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(qb_build_options INTERFACE -fsanitize=address,undefined)
endif()

# A static library made of every source file in the calling folder and its subfolders, linking
# Qt Widgets and the libraries given. `QT Gui` links that Qt module instead, and `QT NONE` no Qt
# at all, for the icon core that a program without a window uses; `EXCLUDE regex` leaves out
# the matching files.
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
