# Sanitizers apply to everything built here, the SDK included, so that one
# runtime sees every allocation.
if(KELMORA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KELMORA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT KELMORA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KELMORA_SANITIZE must be empty, 'address' or 'thread', not '${KELMORA_SANITIZE}'")
endif()
