# Runs the example from a folder that holds the assemblies but not the native library, which an
# OrvaneIFCli.dll.config maps by its full path: the second way README gives for Mono to find it.
#   cmake -DMONO=... -DBUILD_DIR=... -DWORK_DIR=... -P run_through_dllmap.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY "${BUILD_DIR}/Grab.exe" "${BUILD_DIR}/OrvaneIFCli.dll" DESTINATION "${WORK_DIR}")
file(WRITE "${WORK_DIR}/OrvaneIFCli.dll.config"
  "<configuration>\n  <dllmap dll=\"orvane_dotnet\" target=\"${BUILD_DIR}/liborvane_dotnet.so\" />\n</configuration>\n")
if(EXISTS "${WORK_DIR}/liborvane_dotnet.so")
  message(FATAL_ERROR "the native library must not be beside the assembly here")
endif()
execute_process(COMMAND "${MONO}" "${WORK_DIR}/Grab.exe" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(REMOVE_RECURSE "${WORK_DIR}")
message("${output}${errors}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Grab.exe through the dllmap ended with ${result}")
endif()
