# Every compile keeps what it said on success, its warnings, beside its object (<object>.warnings,
# see keep_warnings.sh), and check_warnings.sh fails a build folder whose objects have any. So
# ./test.sh fails on a warning in the suite's own code whichever build compiled the unit: one that
# ./run.sh compiled before is checked without compiling it again with other flags, while ./run.sh,
# like any build, leaves warnings as warnings. A launcher given with CMAKE_CXX_COMPILER_LAUNCHER
# (ccache) runs under it.
set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_CURRENT_LIST_DIR}/keep_warnings.sh ${CMAKE_CXX_COMPILER_LAUNCHER})
