# Debian packages of the build machine that the Windows build uses as they
# are: header-only libraries. They live under /usr/include, which the cross
# compiler must never search as a whole (glibc's headers are there), so each
# gets a folder of its own in the build tree.

# nlohmann::json, found with find_package(nlohmann_json) as on Linux.
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "The Windows build needs nlohmann::json: install the Debian package nlohmann-json3-dev")
endif()
set(_kelmora_json "${CMAKE_BINARY_DIR}/mingw-packages/nlohmann_json")
file(MAKE_DIRECTORY "${_kelmora_json}/include")
file(CREATE_LINK /usr/include/nlohmann "${_kelmora_json}/include/nlohmann" SYMBOLIC)
file(WRITE "${_kelmora_json}/nlohmann_jsonConfig.cmake" "\
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES \"${_kelmora_json}/include\")
endif()
")
set(nlohmann_json_DIR "${_kelmora_json}" CACHE PATH "nlohmann::json for the Windows build" FORCE)
