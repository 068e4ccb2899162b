# Fails unless a Windows module imports only DLLs that every Windows has (so
# the C and C++ runtimes and winpthread are linked in) and exports exactly
# the VST 3 entry points.
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DMODULE=Kelmora.vst3 -P check_dll_tables.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${MODULE}")
endif()

# Windows' own DLLs, present since Windows 7. msvcrt.dll is the C runtime
# mingw-w64 builds against; Direct2D, DirectWrite and WIC draw the editor.
set(system_dlls
  kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll shlwapi.dll ole32.dll oleaut32.dll
  comctl32.dll comdlg32.dll imm32.dll version.dll winmm.dll uxtheme.dll dwmapi.dll msvcrt.dll
  d2d1.dll dwrite.dll windowscodecs.dll)
string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${dump}")
set(imports "")
foreach(line IN LISTS import_lines)
  string(REGEX REPLACE "DLL Name: *" "" dll "${line}")
  string(STRIP "${dll}" dll)
  list(APPEND imports "${dll}")
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST system_dlls)
    list(APPEND foreign "${dll}")
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${MODULE} imports DLLs that Windows does not have: ${foreign}")
endif()

string(FIND "${dump}" "[Ordinal/Name Pointer] Table" table)
set(exports "")
if(table GREATER_EQUAL 0)
  string(SUBSTRING "${dump}" ${table} -1 rest)
  string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n]+" export_lines "${rest}")
  foreach(line IN LISTS export_lines)
    string(REGEX REPLACE "^\n\t\\[ *[0-9]+\\] " "" name "${line}")
    list(APPEND exports "${name}")
  endforeach()
endif()
list(SORT exports)
if(NOT exports STREQUAL "ExitDll;GetPluginFactory;InitDll")
  message(FATAL_ERROR "${MODULE} exports '${exports}', not exactly ExitDll, GetPluginFactory and InitDll")
endif()
message(STATUS "${MODULE} imports ${imports} and exports ${exports}")
