# The rules: the game's state, step, passes, scoring, replays and the smash.log record, on util and
# zlib alone. A game must come out the same to the last bit in every build that plays it, so none of
# the rules' arithmetic is contracted into fused multiply-adds; build/rules_exact checks that every
# source in rules/ was compiled so.
find_package(ZLIB REQUIRED)
tessary_subsystem(rules tessary_util ZLIB::ZLIB)
set(TESSARY_RULES_EXACT -ffp-contract=off)
target_compile_options(tessary_rules PRIVATE ${TESSARY_RULES_EXACT})

# Made once the whole tree is configured, so the tests and the server exist.
function(tessary_rules_checks)
  add_test(NAME rules_exact COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DCOMMANDS=${CMAKE_BINARY_DIR}/compile_commands.json "-DFLAG=${TESSARY_RULES_EXACT}"
    -P ${CMAKE_SOURCE_DIR}/cmake/rulesexact.cmake)
  set_tests_properties(rules_exact PROPERTIES LABELS unit)
  # What links the rules alone links nothing of the desktop.
  set(programs)
  file(GLOB rulestests ${CMAKE_SOURCE_DIR}/tests/rules_*_test.cpp)
  set(names tessary-server tessary-gallery)
  foreach(src ${rulestests})
    get_filename_component(name ${src} NAME_WE)
    list(APPEND names ${name})
  endforeach()
  foreach(t ${names})
    if(TARGET ${t})
      list(APPEND programs $<TARGET_FILE:${t}>)
    endif()
  endforeach()
  add_test(NAME rules_nodesktop COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/nodesktop.sh ${programs})
  set_tests_properties(rules_nodesktop PROPERTIES LABELS unit)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tessary_rules_checks)
