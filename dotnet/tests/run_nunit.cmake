# Runs one NUnit test assembly with nunit-console and fails unless it ran tests and all passed. Keeps
# NUnit's summary line in SUMMARY_FILE, so that scripts/test can show it after CTest's own report.
# Variables: NUNIT_CONSOLE, ASSEMBLY, RESULT_FILE, SUMMARY_FILE.
execute_process(
  COMMAND "${NUNIT_CONSOLE}" -nologo -noshadow -labels -domain=None "-result=${RESULT_FILE}" "${ASSEMBLY}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
message("${output}")
string(REGEX MATCH "Tests run: ([0-9]+), Errors: [0-9]+, Failures: [0-9]+[^\n]*" summary "${output}")
get_filename_component(assembly_name "${ASSEMBLY}" NAME)
file(WRITE "${SUMMARY_FILE}" "${assembly_name}: ${summary}\n")
if(NOT summary OR CMAKE_MATCH_1 EQUAL 0)
  message(FATAL_ERROR "${assembly_name}: NUnit ran no test")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${assembly_name}: nunit-console failed (${status})")
endif()
