# Uninstalling: every install from this build tree adds the files it put in
# place to a record kept in the build tree, which the next install extends
# (install_manifest.txt only ever holds the last one), and
#   cmake --build BUILD --target uninstall
# removes exactly the recorded files, then the bundle folders they leave
# empty, and forgets the record. KELMORA_INSTALL_RECORD in the environment
# keeps the record elsewhere, for both (the install test keeps its own).
# Included last, so that the record follows every other install rule.

set(KELMORA_INSTALL_RECORD "${CMAKE_BINARY_DIR}/install_record.txt")
install(CODE "set(kelmora_install_record \"${KELMORA_INSTALL_RECORD}\")")
install(SCRIPT "${CMAKE_CURRENT_LIST_DIR}/RecordInstall.cmake")

add_custom_target(uninstall
  COMMAND "${CMAKE_COMMAND}" "-Dkelmora_install_record=${KELMORA_INSTALL_RECORD}"
          -P "${CMAKE_CURRENT_LIST_DIR}/RemoveInstalled.cmake"
  COMMENT "Removing what the installs from this build tree put in place"
  VERBATIM)
