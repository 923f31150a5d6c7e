# Fuzz configuration. -DFUZZ=ON with clang as the C++ compiler builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer with libFuzzer's coverage, so that the fuzz targets link the same instrumented
# libraries and load the same instrumented plugins as the suite. scripts/fuzz.sh makes such a build in its own
# folder; the normal build never sets it.
option(FUZZ "Build the libFuzzer targets (clang only; ASan and UBSan)" OFF)
if(FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "FUZZ=ON needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # -O1 with line tables only, as libFuzzer's documentation and OSS-Fuzz build: stack traces keep their
  # files and lines, and the sanitized build of the whole reading road takes far less time to compile.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer -O1 -gline-tables-only)
  add_link_options(-fsanitize=address,undefined)

  # Shared libraries and plugins leave the sanitizer runtime to the program that loads them, so their
  # -Wl,--no-undefined is dropped in this configuration only.
  function(suite_fuzz_relax_no_undefined dir)
    get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_target IN LISTS _targets)
      get_target_property(_options ${_target} LINK_OPTIONS)
      if(_options)
        list(REMOVE_ITEM _options -Wl,--no-undefined)
        set_target_properties(${_target} PROPERTIES LINK_OPTIONS "${_options}")
      endif()
    endforeach()
    get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(_subdir IN LISTS _subdirs)
      suite_fuzz_relax_no_undefined(${_subdir})
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL suite_fuzz_relax_no_undefined ${PROJECT_SOURCE_DIR})
endif()

# add_libfuzzer_target(<name> SOURCES <files...> LINK <targets...> CORPUS <folder> [LOADS <targets...>])
# A fuzz target: SOURCES define its entry point (LLVMFuzzerTestOneInput, and LLVMFuzzerInitialize where it
# needs one) and hold no code of the suite's own; what it calls comes from the suite's library targets in
# LINK, so the target follows the libraries as they change. LOADS names what it loads at run time (plugins,
# data), built before it.
#
# The fuzz configuration (FUZZ=ON) builds bin/<name>, the libFuzzer program (scripts/fuzz.sh runs it).
# Every other build, the one of ./test.sh and CI among them, builds the same entry point with the suite's
# compiler into bin/<name>_seeds, with a main() that runs it once on every seed of CORPUS (tools/fuzz/
# FuzzSeedRunner.cpp), and adds the test <name>_runs_on_its_seeds: a change that stops a target building,
# or makes it fail on a seed, fails the build or that test on every machine, with clang or without.
function(add_libfuzzer_target name)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ_TARGET "" "CORPUS" "SOURCES;LINK;LOADS")
  if(NOT FUZZ_TARGET_SOURCES OR NOT FUZZ_TARGET_LINK OR NOT FUZZ_TARGET_CORPUS)
    message(FATAL_ERROR "add_libfuzzer_target(${name}): SOURCES, LINK and CORPUS are needed")
  endif()
  if(FUZZ)
    add_executable(${name} ${FUZZ_TARGET_SOURCES})
    target_link_libraries(${name} PRIVATE ${FUZZ_TARGET_LINK})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    if(FUZZ_TARGET_LOADS)
      add_dependencies(${name} ${FUZZ_TARGET_LOADS})
    endif()
    return()
  endif()
  add_executable(${name}_seeds ${FUZZ_TARGET_SOURCES} ${PROJECT_SOURCE_DIR}/tools/fuzz/FuzzSeedRunner.cpp)
  target_link_libraries(${name}_seeds PRIVATE ${FUZZ_TARGET_LINK})
  # The driver declares LLVMFuzzerInitialize weak, for the targets without one; compiled in one unit
  # with a target's own definition of it, that declaration would make the definition weak (and GCC 12
  # fails on it). Each source compiles alone.
  set_target_properties(${name}_seeds PROPERTIES UNITY_BUILD OFF)
  if(FUZZ_TARGET_LOADS)
    add_dependencies(${name}_seeds ${FUZZ_TARGET_LOADS})
  endif()
  add_test(NAME ${name}_runs_on_its_seeds COMMAND ${name}_seeds ${FUZZ_TARGET_CORPUS})
  set_tests_properties(${name}_runs_on_its_seeds PROPERTIES TIMEOUT 120)
endfunction()
