# cmake -Dkelmora_install_record=FILE -P RemoveInstalled.cmake: removes the
# files the record lists (see Uninstall.cmake) and nothing else but the
# folders of a VST 3 bundle (NAME.vst3 and below) and the factory presets'
# folders (presets/Vornap/Kelmora) left empty by it, then the record itself.
# Folders such as PREFIX/bin, ~/.vst3 or ~/.vst3/presets stay.

if(DEFINED ENV{KELMORA_INSTALL_RECORD})
  set(kelmora_install_record "$ENV{KELMORA_INSTALL_RECORD}")
endif()
if(NOT EXISTS "${kelmora_install_record}")
  message(STATUS "Nothing to uninstall: no install recorded in ${kelmora_install_record}")
  return()
endif()

file(STRINGS "${kelmora_install_record}" recorded)
set(folders)
foreach(installed IN LISTS recorded)
  if(EXISTS "${installed}" OR IS_SYMLINK "${installed}")
    message(STATUS "Removing: ${installed}")
    file(REMOVE "${installed}")
  endif()
  get_filename_component(folder "${installed}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()

list(REMOVE_DUPLICATES folders)
foreach(folder IN LISTS folders)
  while((folder MATCHES "/[^/.][^/]*\\.vst3(/.*)?$" OR folder MATCHES "[Pp]resets/Vornap(/Kelmora)?$")
        AND IS_DIRECTORY "${folder}")
    file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
    if(left)
      break()
    endif()
    message(STATUS "Removing: ${folder}")
    file(REMOVE_RECURSE "${folder}") # empty: only the folder goes
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
file(REMOVE "${kelmora_install_record}")
