# Writes one CTest entry per test suite of the test executable EXE into SAIDA
# (time limit LIMITE seconds):
# a suite's tests run in one process, which spares a sanitizer start per test.
execute_process(COMMAND "${EXE}" --gtest_list_tests OUTPUT_VARIABLE lista RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "A lista dos testes de ${EXE} falhou (${rc}).")
endif()
string(REPLACE "\n" ";" linhas "${lista}")
set(texto "")
foreach(linha IN LISTS linhas)
  if(linha MATCHES "^([A-Za-z0-9_/]+)\\.")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND texto "add_test([=[${suite}]=] [=[${EXE}]=] [=[--gtest_filter=${suite}.*]=])\n"
                        "set_tests_properties([=[${suite}]=] PROPERTIES TIMEOUT ${LIMITE})\n")
  endif()
endforeach()
file(WRITE "${SAIDA}" "${texto}")
