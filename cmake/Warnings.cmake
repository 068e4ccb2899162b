# Warnings for our own targets only; the SDK target gets none of these.
# KELMORA_WERROR makes them errors (CI turns it on).
option(KELMORA_WERROR "Treat warnings in our own code as errors" OFF)

function(kelmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KELMORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
