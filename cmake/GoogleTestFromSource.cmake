# GoogleTest built from the sources of the Debian package googletest, for a
# cross build (Debian ships no mingw build of it), under the names that
# find_package(GTest) gives.
set(KELMORA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS "${KELMORA_GOOGLETEST_SOURCE}/googletest/CMakeLists.txt")
  message(FATAL_ERROR "The tests of the Windows build need the GoogleTest sources: install the Debian package googletest")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory("${KELMORA_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
# googletest defines GTest::gtest and GTest::gtest_main itself.
