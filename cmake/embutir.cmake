# Turns the migration scripts into one C++ source with their texts as raw string literals.
function(embutir_migracoes saida)
  set(fontes ${ARGN})
  add_custom_command(
    OUTPUT ${saida}
    COMMAND ${CMAKE_COMMAND} -DSAIDA=${saida} "-DFONTES=${fontes}" -P ${CMAKE_SOURCE_DIR}/cmake/gerar_migracoes.cmake
    DEPENDS ${fontes} ${CMAKE_SOURCE_DIR}/cmake/gerar_migracoes.cmake
    COMMENT "A embutir as migrações"
    VERBATIM)
endfunction()

# Turns the API's OpenAPI document into a C++ source holding its bytes.
function(embutir_openapi entrada saida)
  add_custom_command(
    OUTPUT ${saida}
    COMMAND ${CMAKE_COMMAND} -DENTRADA=${entrada} -DSAIDA=${saida} -P ${CMAKE_SOURCE_DIR}/cmake/gerar_openapi.cmake
    DEPENDS ${entrada} ${CMAKE_SOURCE_DIR}/cmake/gerar_openapi.cmake
    COMMENT "A embutir a descrição OpenAPI"
    VERBATIM)
endfunction()
