# Run by every install (see Uninstall.cmake): adds the files this install
# put in place, where they went (DESTDIR included), to the record.

if(DEFINED ENV{KELMORA_INSTALL_RECORD})
  set(kelmora_install_record "$ENV{KELMORA_INSTALL_RECORD}")
endif()
set(recorded)
if(EXISTS "${kelmora_install_record}")
  file(STRINGS "${kelmora_install_record}" recorded)
endif()
foreach(installed IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  list(APPEND recorded "$ENV{DESTDIR}${installed}")
endforeach()
list(REMOVE_DUPLICATES recorded)
list(JOIN recorded "\n" text)
file(WRITE "${kelmora_install_record}" "${text}\n")
