# Warnings for our own targets only; the SDK target gets none of these.
function(kelmora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
