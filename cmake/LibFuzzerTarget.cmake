# add_libfuzzer_target(<name> COMMENT <text> SOURCES <files...> [DEPENDS <files...>])
# Builds build/bin/<name>, a libFuzzer target under AddressSanitizer and UndefinedBehaviorSanitizer,
# with clang from the given sources. Without a clang that links libFuzzer the target is left out
# with a status line. Run it by hand: build/bin/<name> -max_total_time=60
function(add_libfuzzer_target name)
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "COMMENT" "SOURCES;DEPENDS")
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
  add_custom_target(${name} ALL DEPENDS ${SUITE_RUN_DIR}/${name})
endfunction()
