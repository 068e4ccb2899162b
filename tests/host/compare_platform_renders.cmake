# Plays the same performance through the Linux bundle natively and through
# the Windows bundle under Wine, and fails unless the samples are identical.
#   cmake -DLINUX_RENDER=... -DLINUX_BUNDLE=... -DWINDOWS_RENDER=... -DWINDOWS_BUNDLE=...
#         -DEMULATOR=... -DOUTPUT_DIR=... -P compare_platform_renders.cmake
foreach(platform IN ITEMS LINUX WINDOWS)
  set(command ${${platform}_RENDER} ${${platform}_BUNDLE} ${OUTPUT_DIR}/${platform}.f32)
  if(platform STREQUAL "WINDOWS")
    list(PREPEND command ${EMULATOR})
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE summary)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Rendering through the ${platform} bundle failed (${result}): ${command}")
  endif()
  string(STRIP "${summary}" summary)
  message(STATUS "${platform}: ${summary}")
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
  ${OUTPUT_DIR}/LINUX.f32 ${OUTPUT_DIR}/WINDOWS.f32 RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "The Linux and Windows bundles render different samples: "
    "${OUTPUT_DIR}/LINUX.f32 and ${OUTPUT_DIR}/WINDOWS.f32")
endif()
message(STATUS "The Linux and Windows renders are identical")
