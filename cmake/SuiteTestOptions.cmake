# Test code compiles for speed. In the default RelWithDebInfo build the units of every tests/ folder
# get -O1 and line tables only (-g1), which takes about 40% off their compile time; the libraries
# under test keep -O2 -g, so the tests check the code as it ships, and a failing test's backtrace
# still names files and lines. Called once, after every folder was added.
function(suite_test_compile_options dir)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    suite_test_compile_options(${subdir})
  endforeach()
  if(NOT dir MATCHES "/tests(/|$)")
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
      target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1;-g1>)
    endif()
  endforeach()
endfunction()
