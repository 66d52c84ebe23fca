# Builds compile the sources of a target in batches (CMake's unity builds): a batch reads Qt's
# and the test framework's headers once instead of once a file, which makes a whole build
# about twice as fast. A batch file includes our .cpp files, which clang-tidy's
# bugprone-suspicious-include would report in every batch, so each include is marked as meant.
# Configure with -DCMAKE_UNITY_BUILD=OFF to compile one file at a time.
function(qb_mark_batch_includes directory)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type "${target}" TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
      set_property(TARGET "${target}" PROPERTY UNITY_BUILD_CODE_BEFORE_INCLUDE
        "// NOLINTNEXTLINE(bugprone-suspicious-include)")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    qb_mark_batch_includes("${subdirectory}")
  endforeach()
endfunction()
