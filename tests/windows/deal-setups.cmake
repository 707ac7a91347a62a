# Gives each Wine test its set-up, the one place that does: included by tests/windows/CMakeLists.txt
# for the tests it defines, and by ctest, when it reads the tests, for the cases that GoogleTest
# discovery defines (the set-ups' data, written by the CMakeLists.txt, includes it). The set-ups of
# a run are dealt in turn, one test after another, and the cases go on from where the other
# tests left the turn, so that the set-ups get even shares.

# deal_wine_setup(RUN TEST FIXTURES ENVIRONMENT): gives TEST the next set-up of RUN, whose ids
# wine_setups_RUN lists: it needs the FIXTURES and runs with the ENVIRONMENT, each with "{setup}"
# replaced by the set-up's id, and with WINE_SETUP set to it, and takes the set-up's lock, so that
# the tests of one set-up take turns while the set-ups run side by side.
function(deal_wine_setup run test fixtures environment)
  get_property(wine_turn GLOBAL PROPERTY wine_setup_turn_${run})
  if(NOT wine_turn)
    set(wine_turn 0)
  endif()
  list(LENGTH wine_setups_${run} wine_setup_count)
  math(EXPR wine_setup_index "${wine_turn} % ${wine_setup_count}")
  list(GET wine_setups_${run} ${wine_setup_index} wine_setup)
  math(EXPR wine_turn "${wine_turn} + 1")
  set_property(GLOBAL PROPERTY wine_setup_turn_${run} ${wine_turn})
  string(REPLACE "{setup}" "${wine_setup}" wine_setup_fixtures "${fixtures}")
  string(REPLACE "{setup}" "${wine_setup}" wine_setup_environment "${environment}")
  set_tests_properties("${test}" PROPERTIES FIXTURES_REQUIRED "${wine_setup_fixtures}"
    RESOURCE_LOCK "wine_setup_${wine_setup}"
    ENVIRONMENT "${wine_setup_environment};WINE_SETUP=${wine_setup}")
endfunction()
