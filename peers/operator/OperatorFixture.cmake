# marlo_operator_fixture(NAME HTTP_PORT p API_PORT p API2_PORT p
#                        [EXPIRED_PORT p] [WRONGHOST_PORT p] [UNTRUSTED_PORT p])
# A ctest fixture NAME that runs the operator substitute in the background on the given
# loopback ports for the tests that declare FIXTURES_REQUIRED NAME, and stops it after
# them. Its data folder and pid file are ${CMAKE_CURRENT_BINARY_DIR}/NAME.
set(MARLO_OPERATOR_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/operator_service.py")
function(marlo_operator_fixture name)
  cmake_parse_arguments(F "" "HTTP_PORT;API_PORT;API2_PORT;EXPIRED_PORT;WRONGHOST_PORT;UNTRUSTED_PORT" "" ${ARGN})
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${name}")
  set(args --settings "${MARLO_GENERATED_DIR}/settings.json" --data "${dir}" --pid-file "${dir}/operator.pid")
  foreach(port HTTP API API2 EXPIRED WRONGHOST UNTRUSTED)
    if(F_${port}_PORT)
      string(TOLOWER "${port}" option)
      list(APPEND args "--${option}-port" "${F_${port}_PORT}")
    endif()
  endforeach()
  add_test(NAME ${name}.start COMMAND python3 "${MARLO_OPERATOR_SCRIPT}" ${args} --daemon)
  set_tests_properties(${name}.start PROPERTIES FIXTURES_SETUP ${name} TIMEOUT 60)
  add_test(NAME ${name}.stop COMMAND python3 "${MARLO_OPERATOR_SCRIPT}" --stop --pid-file "${dir}/operator.pid")
  set_tests_properties(${name}.stop PROPERTIES FIXTURES_CLEANUP ${name} TIMEOUT 30)
endfunction()
