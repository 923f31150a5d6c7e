# The loadable modules of the suite: a thin .so named like the deliverable (no "lib" prefix) that only
# exports the C entry points and links the static library holding everything else, so tests link that
# library directly and need no dlopen.

# add_input_plugin(<Name> <reader library>): Plugins/<Name>.so from <Name>Plugin.cpp, with <Name>.ini
# copied beside it. The run folder's libraries lie one folder up.
function(add_input_plugin name reader)
  set(plugin_dir ${SUITE_RUN_DIR}/Plugins)
  add_library(${name} MODULE ${name}Plugin.cpp)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${plugin_dir}
    INSTALL_RPATH "$ORIGIN/..")
  target_link_libraries(${name} PRIVATE ${reader})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  set_property(GLOBAL APPEND PROPERTY SUITE_MODULES ${name})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/${name}.ini ${plugin_dir}/${name}.ini
    BYPRODUCTS ${plugin_dir}/${name}.ini
    VERBATIM)
endfunction()

# add_page_module(<Name> <page library>): <Name>.so from <Name>Plugin.cpp in the run folder, where the
# main window looks for its pages.
function(add_page_module name page)
  add_library(${name} MODULE ${name}Plugin.cpp)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE ${page})
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  set_property(GLOBAL APPEND PROPERTY SUITE_MODULES ${name})
endfunction()

# suite_runtime_data(<target>): <target> writes files into the run folder that the program or its
# modules read at run time (the vocabulary stores of the HL7 reader, say); a run of the suite needs it
# built as much as the modules.
function(suite_runtime_data target)
  set_property(GLOBAL APPEND PROPERTY SUITE_RUNTIME_DATA ${target})
endfunction()

# suite_depends_on_modules(<target>): <target> is built after every module above and the run-time
# data their folders declare, so that a program that loads the run folder's modules (also while its
# tests are listed in the build) never meets one built against older headers, or one without the
# files it reads. Call it deferred to the end of the project: the modules of every folder are known
# then.
function(suite_depends_on_modules target)
  get_property(modules GLOBAL PROPERTY SUITE_MODULES)
  get_property(data GLOBAL PROPERTY SUITE_RUNTIME_DATA)
  if(modules OR data)
    add_dependencies(${target} ${modules} ${data})
  endif()
endfunction()
