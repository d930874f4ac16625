# Writes the CTest entries of the test executable EXE into SAIDA (time limit
# LIMITE seconds). Each entry runs GRUPO test suites that stand next to each
# other in the executable (mostly of one source file or folder) in one
# process: a sanitized process costs about half a second of processor time to
# start and to check for leaks at its end, more than most suites' own tests.
# An entry is named after its suites ("A+B+C"), so `ctest -R A` still finds
# suite A. The suites that start the program itself (named "...Processo") take
# longest: each has an entry of its own, started before the others.
execute_process(COMMAND "${EXE}" --gtest_list_tests OUTPUT_VARIABLE lista RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "A lista dos testes de ${EXE} falhou (${rc}).")
endif()
if(NOT GRUPO)
  set(GRUPO 1)
endif()
string(REPLACE "\n" ";" linhas "${lista}")
set(suites "")
foreach(linha IN LISTS linhas)
  if(linha MATCHES "^([A-Za-z0-9_/]+)\\.")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
set(texto "")
# Appends the entry of the suites `grupo` (a list) to `texto`, with `custo` among its properties.
function(escrever_entrada grupo custo)
  string(REPLACE ";" "+" nome "${grupo}")
  string(REPLACE ";" ".*:" filtro "${grupo}")
  string(APPEND texto "add_test([=[${nome}]=] [=[${EXE}]=] [=[--gtest_filter=${filtro}.*]=])\n"
                      "set_tests_properties([=[${nome}]=] PROPERTIES TIMEOUT ${LIMITE}${custo})\n")
  set(texto "${texto}" PARENT_SCOPE)
endfunction()
set(grupo "")
foreach(suite IN LISTS suites)
  if(suite MATCHES "Processo$")
    escrever_entrada("${suite}" " COST 500")
    continue()
  endif()
  list(APPEND grupo "${suite}")
  list(LENGTH grupo n)
  if(n EQUAL GRUPO)
    escrever_entrada("${grupo}" "")
    set(grupo "")
  endif()
endforeach()
if(grupo)
  escrever_entrada("${grupo}" "")
endif()
file(WRITE "${SAIDA}" "${texto}")
