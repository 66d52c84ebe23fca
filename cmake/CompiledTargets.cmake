# Settings that every target compiling C++ gets, applied once all targets are defined.
#
# Batches: builds compile the sources of a target in batches (CMake's unity builds): a batch
# reads Qt's and the test framework's headers once instead of once a file, which makes a whole
# build about twice as fast. A batch file includes our .cpp files, which clang-tidy's
# bugprone-suspicious-include would report in every batch, so each include is marked as meant.
# Configure with -DCMAKE_UNITY_BUILD=OFF to compile one file at a time.
#
# The one rule batches bring: two files of one target cannot each define a name for themselves
# alone (in an anonymous namespace, or static) with the same spelling, for in their batch it is
# one name defined twice. Every compile of a batch runs through explain_batch_clash.sh, which
# adds to such an error the batch's files and the rule.
#
# moc's output: a class's source includes its moc file, so that moc's code is compiled with the
# class rather than in a file of its own that reads Qt's headers again. The files go under
# build/<preset>/autogen/ rather than beside the target's objects, whose path holds /src/ or
# /tests/ and so matches clang-tidy's header filter: moc's code is not ours to lint.
function(qb_settle_compiled_targets directory)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type "${target}" TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
      set_property(TARGET "${target}" PROPERTY UNITY_BUILD_CODE_BEFORE_INCLUDE
        "// NOLINTNEXTLINE(bugprone-suspicious-include)")
      set_property(TARGET "${target}" PROPERTY AUTOGEN_BUILD_DIR
        "${CMAKE_BINARY_DIR}/autogen/${target}")
      get_target_property(batched "${target}" UNITY_BUILD)
      if(batched)
        # Any launcher the build was given (ccache) still runs, inside this one.
        get_target_property(launcher "${target}" CXX_COMPILER_LAUNCHER)
        if(NOT launcher)
          set(launcher "")
        endif()
        set_property(TARGET "${target}" PROPERTY CXX_COMPILER_LAUNCHER
          /bin/sh "${PROJECT_SOURCE_DIR}/cmake/explain_batch_clash.sh" ${launcher})
      endif()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    qb_settle_compiled_targets("${subdirectory}")
  endforeach()
endfunction()
