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
