# Runs one built xunit test project with `dotnet test` and fails unless it ran tests and all passed. Keeps
# the runner's summary line in SUMMARY_FILE, so that scripts/test can show it after CTest's own report.
# Variables: DOTNET, PROJECT, BUILD_DIR (the SDK build folder), RESULTS_DIR, SUMMARY_FILE.
file(REMOVE_RECURSE "${RESULTS_DIR}")
execute_process(
  COMMAND "${DOTNET}" test "${PROJECT}" --no-build -nologo -c Release "-p:OrvaneBuildDir=${BUILD_DIR}"
          --results-directory "${RESULTS_DIR}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
message("${output}")
string(REGEX MATCH "(Passed|Failed)! +- Failed: +([0-9]+), Passed: +([0-9]+), Skipped: +([0-9]+), Total: +([0-9]+)[^\n]*" summary "${output}")
get_filename_component(project_name "${PROJECT}" NAME_WLE)
file(WRITE "${SUMMARY_FILE}" "${project_name} (xunit, .NET): ${summary}\n")
if(NOT summary OR CMAKE_MATCH_5 EQUAL 0)
  message(FATAL_ERROR "${project_name}: xunit ran no test")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${project_name}: dotnet test failed (${status})")
endif()
