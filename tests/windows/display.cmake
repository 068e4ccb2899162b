# The X server of the Windows tests that draw (display.sh): a CTest fixture,
# wine_display, starts one Xvfb for the run and stops it at the end; the
# programs of a target given to kelmora_wine_display run under Wine with that
# display, in a prefix of their own (wineprefix-display).
set(KELMORA_WINE_DISPLAY_STATE "${CMAKE_BINARY_DIR}/wine-display")
set(_prefix "${CMAKE_BINARY_DIR}/wineprefix-display")
set(_display "${CMAKE_CURRENT_LIST_DIR}/display.sh")
add_test(NAME wine_display_start
  COMMAND "${_display}" start "${KELMORA_WINE_DISPLAY_STATE}" "${KELMORA_WINE}" "${_prefix}")
set_tests_properties(wine_display_start PROPERTIES FIXTURES_SETUP wine_display TIMEOUT 60)
add_test(NAME wine_display_stop
  COMMAND "${_display}" stop "${KELMORA_WINE_DISPLAY_STATE}" "${KELMORA_WINE}" "${_prefix}")
set_tests_properties(wine_display_stop PROPERTIES FIXTURES_CLEANUP wine_display TIMEOUT 60)

# Single commands, as the emulator must be for test discovery: Wine in the
# display tests' prefix, and that with the display.
function(_kelmora_script path text)
  file(WRITE "${path}" "#!/bin/sh\n${text}\n")
  file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endfunction()
set(KELMORA_WINE_DISPLAY_RUN "${CMAKE_BINARY_DIR}/wine-run-display-prefix")
_kelmora_script("${KELMORA_WINE_DISPLAY_RUN}"
  "exec '${PROJECT_SOURCE_DIR}/cmake/wine-run.sh' '${KELMORA_WINE}' '${_prefix}' \"$@\"")
set(KELMORA_WINE_DISPLAY_EMULATOR "${CMAKE_BINARY_DIR}/wine-run-display")
_kelmora_script("${KELMORA_WINE_DISPLAY_EMULATOR}"
  "exec '${_display}' run '${KELMORA_WINE_DISPLAY_STATE}' '${KELMORA_WINE_DISPLAY_RUN}' \"$@\"")

# The target's tests (and their discovery, which draws nothing and so runs
# without a display) use the display; they also need FIXTURES_REQUIRED
# wine_display.
function(kelmora_wine_display target)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR "${KELMORA_WINE_DISPLAY_EMULATOR}")
endfunction()
