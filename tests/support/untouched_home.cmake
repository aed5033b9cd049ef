# The untouched home that every test starts with (see vidlark_guard_home in tests/CMakeLists.txt).
#   cmake -DHOME_DIR=… -DMODE=prepare -P untouched_home.cmake   empties it before the run
#   cmake -DHOME_DIR=… -DMODE=check -DCTEST=… -DBUILD=… -P …     fails when anything was written
#                                                               into it or a test was not
#                                                               started with it
cmake_minimum_required(VERSION 3.25)

if(MODE STREQUAL "prepare")
  file(REMOVE_RECURSE ${HOME_DIR})
  file(MAKE_DIRECTORY ${HOME_DIR})
  return()
endif()

file(GLOB_RECURSE written LIST_DIRECTORIES true RELATIVE ${HOME_DIR} ${HOME_DIR}/*)
if(written)
  list(JOIN written "\n  " written)
  message(FATAL_ERROR "Tests wrote into the home they were started with (${HOME_DIR}):\n  ${written}\n"
                      "Run such a test in a home of its own (vidlark_script_test, or a TempProfile).")
endif()

# Every other test must have started with this home, and before this check.
execute_process(COMMAND ${CTEST} --show-only=json-v1 WORKING_DIRECTORY ${BUILD}
                OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ctest could not list the tests")
endif()
string(JSON tests GET "${listing}" tests)
string(JSON count LENGTH "${tests}")
math(EXPR last "${count} - 1")
set(unguarded)
foreach(index RANGE ${last})
  string(JSON test GET "${tests}" ${index})
  string(JSON name GET "${test}" name)
  if(name MATCHES "^Home\\.")
    continue()
  endif()
  set(environment)
  set(fixtures)
  string(JSON properties ERROR_VARIABLE none GET "${test}" properties)
  if(NOT none)
    string(JSON property_count LENGTH "${properties}")
    math(EXPR last_property "${property_count} - 1")
    foreach(p RANGE ${last_property})
      string(JSON property_name GET "${properties}" ${p} name)
      if(property_name STREQUAL "ENVIRONMENT")
        string(JSON environment GET "${properties}" ${p} value)
      elseif(property_name STREQUAL "FIXTURES_REQUIRED")
        string(JSON fixtures GET "${properties}" ${p} value)
      endif()
    endforeach()
  endif()
  string(FIND "${environment}" "\"HOME=${HOME_DIR}\"" has_home)
  string(FIND "${fixtures}" "\"vidlark_untouched_home\"" has_fixture)
  if(has_home EQUAL -1 OR has_fixture EQUAL -1)
    list(APPEND unguarded ${name})
  endif()
endforeach()
if(unguarded)
  list(JOIN unguarded "\n  " unguarded)
  message(FATAL_ERROR "These tests do not start with the untouched home, so nothing shows whether "
                      "they write into the user's (add them through vidlark_test or "
                      "vidlark_script_test, or call vidlark_guard_home):\n  ${unguarded}")
endif()
message(STATUS "${count} tests; none wrote into the home it was started with")
