# Compiler flags shared by every target of the project.
add_library(korvanta_flags INTERFACE)
target_compile_options(korvanta_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
if(KORVANTA_WERROR)
  target_compile_options(korvanta_flags INTERFACE -Werror)
endif()

if(KORVANTA_SANITIZE)
  set(_korvanta_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${_korvanta_san})
  add_link_options(${_korvanta_san})
endif()

if(KORVANTA_FUZZ)
  # The library is instrumented for coverage; only the fuzz targets link libFuzzer's main.
  # Undefined behaviour stops the run like a crash, so a fuzz run that meets it fails.
  set(_korvanta_fuzz_san -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(-fsanitize=fuzzer-no-link ${_korvanta_fuzz_san} -fno-omit-frame-pointer)
  add_link_options(${_korvanta_fuzz_san})
endif()
