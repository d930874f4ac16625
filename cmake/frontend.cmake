# The front-end: `npm ci` (when the lock file changed), type check and Vite
# build, then the built files compressed with brotli into the generated source
# of the embedded file table. Nothing reruns while frontend/ is unchanged.
# With MERCALO_WEB_EMBUTIR off the table is empty and the files come from the
# folder named by MERCALO_WEB_DIR.
set(WEB_GERADO ${CMAKE_BINARY_DIR}/gerado/web_embutida.cpp)
set(PASTA_FRONTEND ${CMAKE_SOURCE_DIR}/frontend)

if(MERCALO_WEB_EMBUTIR)
  find_program(NODE_EXE node)
  find_program(NPM_EXE npm)
  if(NOT NODE_EXE OR NOT NPM_EXE)
    message(FATAL_ERROR "Node.js e npm são precisos para construir o front-end (ou configure com -DMERCALO_WEB_EMBUTIR=OFF).")
  endif()
  execute_process(COMMAND ${NODE_EXE} --version OUTPUT_VARIABLE versao_node OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX MATCH "^v([0-9]+)" _ "${versao_node}")
  if(CMAKE_MATCH_1 LESS 18)
    message(FATAL_ERROR "O front-end precisa do Node.js 18 ou mais recente (o do Debian 12 serve); "
                        "${NODE_EXE} é ${versao_node}.")
  endif()
  set(carimbo_npm ${CMAKE_BINARY_DIR}/frontend/npm-ci.carimbo)
  add_custom_command(
    OUTPUT ${carimbo_npm}
    COMMAND ${CMAKE_COMMAND} -DPASTA=${PASTA_FRONTEND} -DNPM=${NPM_EXE} -DCARIMBO=${carimbo_npm}
            -P ${CMAKE_SOURCE_DIR}/cmake/npm_ci.cmake
    DEPENDS ${PASTA_FRONTEND}/package-lock.json ${PASTA_FRONTEND}/package.json ${CMAKE_SOURCE_DIR}/cmake/npm_ci.cmake
    COMMENT "A instalar as dependências do front-end"
    VERBATIM)

  file(GLOB_RECURSE FRONTEND_FONTES CONFIGURE_DEPENDS ${PASTA_FRONTEND}/src/* ${PASTA_FRONTEND}/public/*)
  set(dist ${CMAKE_BINARY_DIR}/frontend/dist)
  set(carimbo_web ${CMAKE_BINARY_DIR}/frontend/build.carimbo)
  add_custom_command(
    OUTPUT ${carimbo_web}
    BYPRODUCTS ${WEB_GERADO}
    COMMAND ${NODE_EXE} node_modules/typescript/bin/tsc --noEmit -p .
    COMMAND ${NODE_EXE} node_modules/vite/bin/vite.js build --logLevel warn --outDir ${dist} --emptyOutDir
    COMMAND ${NODE_EXE} scripts/embutir.mjs ${dist} ${WEB_GERADO}
    COMMAND ${CMAKE_COMMAND} -E touch ${carimbo_web}
    WORKING_DIRECTORY ${PASTA_FRONTEND}
    DEPENDS ${carimbo_npm} ${FRONTEND_FONTES} ${PASTA_FRONTEND}/index.html ${PASTA_FRONTEND}/vite.config.ts
            ${PASTA_FRONTEND}/tsconfig.json ${PASTA_FRONTEND}/scripts/embutir.mjs
    COMMENT "A construir o front-end"
    VERBATIM)
  add_custom_target(frontend DEPENDS ${carimbo_web})
else()
  file(WRITE ${WEB_GERADO}.novo
       "// Built without the embedded front-end: files come from MERCALO_WEB_DIR.\n"
       "#include \"web/tabela_web.h\"\n"
       "namespace mercalo::web {\n"
       "std::span<const EntradaWeb> tabela_web() { return {}; }\n"
       "}  // namespace mercalo::web\n")
  file(COPY_FILE ${WEB_GERADO}.novo ${WEB_GERADO} ONLY_IF_DIFFERENT)
endif()
