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
