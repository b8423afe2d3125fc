# Builds the engine for WebAssembly (src/engine/wasm: its own CMake run with the wasm32-wasi toolchain), then the page
# with Vite, which inlines the module into the script bundle. Target `page` yields ${LUMATROVE_PAGE_DIR}.
include(ExternalProject)

find_program(NPM_EXECUTABLE npm REQUIRED)

set(LUMATROVE_ENGINE_WASM ${CMAKE_BINARY_DIR}/engine-wasm/lumatrove_engine.wasm)
set(LUMATROVE_PAGE_DIR ${CMAKE_BINARY_DIR}/page)

ExternalProject_Add(engine_wasm
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/src/engine/wasm
  BINARY_DIR ${CMAKE_BINARY_DIR}/engine-wasm
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.toolchain.cmake
             -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${LUMATROVE_ENGINE_WASM})

# npm ci runs again only when the lock file changes.
set(NPM_STAMP ${CMAKE_BINARY_DIR}/npm-ci.stamp)
add_custom_command(OUTPUT ${NPM_STAMP}
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/npm-install-if-needed.sh
  COMMAND ${CMAKE_COMMAND} -E touch ${NPM_STAMP}
  DEPENDS ${PROJECT_SOURCE_DIR}/package-lock.json
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Installing the page's npm packages")

file(GLOB_RECURSE PAGE_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*.ts ${PROJECT_SOURCE_DIR}/src/*.css ${PROJECT_SOURCE_DIR}/src/*.html
  ${PROJECT_SOURCE_DIR}/assets/public/*)
set(PAGE_STAMP ${CMAKE_BINARY_DIR}/page.stamp)
add_custom_command(OUTPUT ${PAGE_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env LUMATROVE_PAGE_OUT=${LUMATROVE_PAGE_DIR} LUMATROVE_ENGINE_WASM=${LUMATROVE_ENGINE_WASM}
          ${PROJECT_SOURCE_DIR}/node_modules/.bin/vite build --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${PAGE_STAMP}
  DEPENDS ${NPM_STAMP} ${PAGE_SOURCES} ${LUMATROVE_ENGINE_WASM} engine_wasm ${PROJECT_SOURCE_DIR}/vite.config.ts
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Building the page with Vite")
add_custom_target(page ALL DEPENDS ${PAGE_STAMP})
