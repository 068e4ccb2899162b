# KELMORA_FUZZ builds the libFuzzer harnesses of fuzz/ with clang: every
# library gets coverage instrumentation (fuzzer-no-link) and the sanitizers,
# the harnesses link libFuzzer's driver. Normal builds are left as they are.
option(KELMORA_FUZZ "Build the libFuzzer harnesses (clang only)" OFF)

if(KELMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KELMORA_FUZZ needs clang (for example -DCMAKE_CXX_COMPILER=clang++-14)")
  endif()
  if(NOT KELMORA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KELMORA_FUZZ brings its own sanitizers: leave KELMORA_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
