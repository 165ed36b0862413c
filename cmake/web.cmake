# Builds the front end (web/dist) with Vite. The npm packages come from `npm ci`
# (scripts/setup); nothing is downloaded here.
find_program(NPM_EXECUTABLE npm REQUIRED)

set(KORVANTA_WEB_DIR ${PROJECT_SOURCE_DIR}/web)
set(KORVANTA_WEB_DIST ${KORVANTA_WEB_DIR}/dist)
file(GLOB_RECURSE _korvanta_web_sources CONFIGURE_DEPENDS
  ${KORVANTA_WEB_DIR}/src/*
  ${KORVANTA_WEB_DIR}/index.html
  ${KORVANTA_WEB_DIR}/package.json
  ${KORVANTA_WEB_DIR}/package-lock.json
  ${KORVANTA_WEB_DIR}/vite.config.ts
  ${KORVANTA_WEB_DIR}/tsconfig.json)

set(_korvanta_web_stamp ${CMAKE_CURRENT_BINARY_DIR}/web-build.stamp)
add_custom_command(
  OUTPUT ${_korvanta_web_stamp}
  COMMAND ${NPM_EXECUTABLE} run build --silent
  COMMAND ${CMAKE_COMMAND} -E touch ${_korvanta_web_stamp}
  WORKING_DIRECTORY ${KORVANTA_WEB_DIR}
  DEPENDS ${_korvanta_web_sources}
  COMMENT "Building the front end with Vite"
  VERBATIM)
add_custom_target(korvanta_web DEPENDS ${_korvanta_web_stamp})
