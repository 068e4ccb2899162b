# The X server of the Windows tests that draw (display.sh): a CTest fixture,
# wine_display, starts one Xvfb for the run and stops it at the end; the
# programs of a target given to kelmora_wine_display run under the emulator
# with that display.
set(KELMORA_WINE_DISPLAY_STATE "${CMAKE_BINARY_DIR}/wine-display")
add_test(NAME wine_display_start
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/display.sh" start "${KELMORA_WINE_DISPLAY_STATE}")
set_tests_properties(wine_display_start PROPERTIES FIXTURES_SETUP wine_display TIMEOUT 30)
add_test(NAME wine_display_stop
  COMMAND "${CMAKE_CURRENT_LIST_DIR}/display.sh" stop "${KELMORA_WINE_DISPLAY_STATE}")
set_tests_properties(wine_display_stop PROPERTIES FIXTURES_CLEANUP wine_display TIMEOUT 30)

# One command, as the emulator must be for test discovery.
set(KELMORA_WINE_DISPLAY_EMULATOR "${CMAKE_BINARY_DIR}/wine-run-display")
file(WRITE "${KELMORA_WINE_DISPLAY_EMULATOR}"
  "#!/bin/sh\nexec '${CMAKE_CURRENT_LIST_DIR}/display.sh' run '${KELMORA_WINE_DISPLAY_STATE}' "
  "'${CMAKE_CROSSCOMPILING_EMULATOR}' \"$@\"\n")
file(CHMOD "${KELMORA_WINE_DISPLAY_EMULATOR}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
  GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The target's tests (and their discovery, which draws nothing and so runs
# without a display) use the display; they also need FIXTURES_REQUIRED
# wine_display.
function(kelmora_wine_display target)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR "${KELMORA_WINE_DISPLAY_EMULATOR}")
endfunction()
