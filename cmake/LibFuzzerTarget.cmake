# Fuzz configuration. -DFUZZ=ON with clang as the C++ compiler builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer with libFuzzer's coverage, so that targets over whole reading roads can load the
# instrumented plugins. scripts/fuzz.sh makes such a build in its own folder; the normal build never sets it.
option(FUZZ "Build the fuzz targets over the reading road (clang only; ASan and UBSan)" OFF)
if(FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "FUZZ=ON needs clang: -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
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

# add_libfuzzer_target(<name> COMMENT <text> SOURCES <files...> [DEPENDS <files...>])
# Builds build/bin/<name>, a libFuzzer target under AddressSanitizer and UndefinedBehaviorSanitizer,
# with clang from the given sources, when asked for: cmake --build build --target <name>. The normal
# build leaves it out, as it does on machines without clang. Without a clang that links libFuzzer the
# target is left out with a status line. Run it by hand: build/bin/<name> -max_total_time=60
#
# add_libfuzzer_target(<name> SOURCES <files...> LINK <targets...> [LOADS <targets...>])
# A target over the project's own libraries: built only in the fuzz configuration (FUZZ=ON), linked
# with the given library targets, and built after the targets it loads at run time (plugins, data).
function(add_libfuzzer_target name)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "COMMENT" "SOURCES;DEPENDS;LINK;LOADS")
  if(FUZZ_LINK)
    if(NOT FUZZ)
      return()
    endif()
    add_executable(${name} ${FUZZ_SOURCES})
    target_link_libraries(${name} PRIVATE ${FUZZ_LINK})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    if(FUZZ_LOADS)
      add_dependencies(${name} ${FUZZ_LOADS})
    endif()
    return()
  endif()
  find_program(SUITE_FUZZ_CLANGXX NAMES clang++ clang++-14 clang++-15 clang++-16)
  if(NOT SUITE_FUZZ_CLANGXX)
    message(STATUS "${name}: no clang++, fuzz target left out")
    return()
  endif()
  if(NOT DEFINED SUITE_FUZZ_CLANG_LINKS_LIBFUZZER)
    set(_probe ${PROJECT_BINARY_DIR}/libfuzzer_probe.cpp)
    file(WRITE ${_probe} "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
    execute_process(
      COMMAND ${SUITE_FUZZ_CLANGXX} -fsanitize=fuzzer,address ${_probe} -o ${PROJECT_BINARY_DIR}/libfuzzer_probe
      RESULT_VARIABLE _probe_result OUTPUT_QUIET ERROR_QUIET)
    if(_probe_result EQUAL 0)
      set(SUITE_FUZZ_CLANG_LINKS_LIBFUZZER ON CACHE INTERNAL "clang links libFuzzer")
    else()
      set(SUITE_FUZZ_CLANG_LINKS_LIBFUZZER OFF CACHE INTERNAL "clang links libFuzzer")
    endif()
  endif()
  if(NOT SUITE_FUZZ_CLANG_LINKS_LIBFUZZER)
    message(STATUS "${name}: ${SUITE_FUZZ_CLANGXX} cannot link libFuzzer, fuzz target left out")
    return()
  endif()
  add_custom_command(
    OUTPUT ${SUITE_RUN_DIR}/${name}
    COMMAND ${SUITE_FUZZ_CLANGXX} -std=c++20 -g -O1 -ffp-contract=off -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -I${PROJECT_SOURCE_DIR} ${FUZZ_SOURCES} -o ${SUITE_RUN_DIR}/${name}
    DEPENDS ${FUZZ_SOURCES} ${FUZZ_DEPENDS}
    COMMENT "${FUZZ_COMMENT}"
    VERBATIM)
  add_custom_target(${name} DEPENDS ${SUITE_RUN_DIR}/${name})
endfunction()
