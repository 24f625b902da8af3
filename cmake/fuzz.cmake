# libFuzzer entry points, built only with -DTESSARY_FUZZ=ON and clang:
# fuzz/<folder>_<what>.cpp defines LLVMFuzzerTestOneInput and links tessary_<folder>.
# Seeds live in fuzz/corpus/<folder>_<what>/, a dictionary (optional) in fuzz/<folder>_<what>.dict;
# scripts/fuzz.sh builds the target "fuzzers" and runs them.
option(TESSARY_FUZZ "Build the libFuzzer programs (clang only)" OFF)

if(TESSARY_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TESSARY_FUZZ needs clang (for example -DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  # Every library is instrumented; only the fuzz programs get libFuzzer's own main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)

  # Made once the whole tree is configured, so folders added after this file (and their
  # libraries) are seen; a fuzz program whose library does not exist is skipped, not an error.
  function(tessary_fuzz_targets)
    add_custom_target(fuzzers)
    add_dependencies(fuzzers datafiles)
    file(GLOB fuzz_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
    foreach(src ${fuzz_srcs})
      get_filename_component(fname ${src} NAME_WE)
      string(REGEX MATCH "^[a-z]+" folder ${fname})
      if(NOT TARGET tessary_${folder})
        message(STATUS "fuzz: ${fname} skipped, there is no tessary_${folder}")
        continue()
      endif()
      add_executable(fuzz_${fname} ${src})
      target_link_libraries(fuzz_${fname} PRIVATE tessary_${folder})
      target_link_options(fuzz_${fname} PRIVATE -fsanitize=fuzzer)
      target_compile_definitions(fuzz_${fname} PRIVATE TESSARY_BUILD_DIR="${CMAKE_BINARY_DIR}")
      add_dependencies(fuzzers fuzz_${fname})
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tessary_fuzz_targets)
endif()
