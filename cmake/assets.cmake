# Embeds the built front end (web/dist) into the executable: a host tool compresses every
# file with Brotli and writes the asset table as a C++ source, after the web build.
# Expects KORVANTA_WEB_DIST and the korvanta_web target (cmake/web.cmake) and the
# korvanta_shell_rules library (shell/CMakeLists.txt).
pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)

add_executable(korvanta_embed_assets ${PROJECT_SOURCE_DIR}/shell/tools/embed_assets.cpp)
target_link_libraries(korvanta_embed_assets PRIVATE
  korvanta_shell_rules korvanta_flags PkgConfig::BROTLIENC)

set(KORVANTA_ASSET_TABLE ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${KORVANTA_ASSET_TABLE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND korvanta_embed_assets ${KORVANTA_WEB_DIST} ${KORVANTA_ASSET_TABLE}
  DEPENDS korvanta_embed_assets korvanta_web ${_korvanta_web_stamp}
  COMMENT "Embedding the front end"
  VERBATIM)

# The table as a library of its own, so the executable and the tests share one copy.
add_library(korvanta_embedded_assets STATIC ${KORVANTA_ASSET_TABLE})
target_include_directories(korvanta_embedded_assets PUBLIC ${PROJECT_SOURCE_DIR}/shell)
target_link_libraries(korvanta_embedded_assets PRIVATE korvanta_flags)
add_dependencies(korvanta_embedded_assets korvanta_web)
