# One ctest test per test suite of a gtest program, for the sanitizer build.
# A sanitized process takes about a sixth of a second to start and to end
# (registering its globals, then the leak check): one process a suite instead
# of one a test saves that some four hundred times. The suites are listed
# when ctest starts, as gtest_discover_tests does, so that none is missed.
#
#   morvend_suite_tests(TARGET TIMEOUT SECONDS ENVIRONMENT VARS)
function(morvend_suite_tests target)
  cmake_parse_arguments(arg "" "TIMEOUT" "ENVIRONMENT" ${ARGN})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${script} CONTENT "\
execute_process(COMMAND \"$<TARGET_FILE:${target}>\" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  add_test(${target}_lists_its_tests \"$<TARGET_FILE:${target}>\" --gtest_list_tests)
  set(listing \"\")
endif()
string(REGEX MATCHALL \"(^|\\n)[A-Za-z_][A-Za-z0-9_/]*\\\\.\" suites \"\${listing}\")
foreach(suite IN LISTS suites)
  string(REGEX REPLACE \"^\\n|\\\\.$\" \"\" suite \"\${suite}\")
  add_test(\"\${suite}\" \"$<TARGET_FILE:${target}>\" \"--gtest_filter=\${suite}.*\")
  set_tests_properties(\"\${suite}\" PROPERTIES TIMEOUT ${arg_TIMEOUT}
    ENVIRONMENT \"${arg_ENVIRONMENT}\")
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
