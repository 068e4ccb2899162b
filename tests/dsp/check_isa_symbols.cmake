# Fails if an instruction-set build defines a weak symbol outside its own
# namespace: the linker merges weak copies across objects and may
# give a caller of the portable build the AVX copy.
#   cmake -DNM=nm -DARCHIVE=lib.a -DNAMESPACE=DspAvx2 -P check_isa_symbols.cmake
execute_process(COMMAND ${NM} -C --defined-only ${ARCHIVE}
  OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${ARCHIVE}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(offenders "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[0-9a-f]* [WVwvu] (.*)$")
    continue()
  endif()
  set(symbol "${CMAKE_MATCH_1}")
  # The build's own names, and the personality routine's reference (the
  # same pointer in every object).
  if(symbol MATCHES "(^|[ (<,*&])${NAMESPACE}::" OR symbol MATCHES "^DW\\.ref\\.")
    continue()
  endif()
  list(APPEND offenders "${symbol}")
endforeach()
if(offenders)
  list(REMOVE_DUPLICATES offenders)
  string(REPLACE ";" "\n  " text "${offenders}")
  message(FATAL_ERROR "${ARCHIVE} defines shared weak symbols:\n  ${text}")
endif()
message(STATUS "${ARCHIVE}: no shared weak symbols")
