# Runs an NUnit test assembly built against one OrvaneIFCli.dll over another build of it: the files the
# tests need are copied into WORK_DIR with the other assembly in place of their own, then run_nunit.cmake
# runs them there. Variables: those of run_nunit.cmake, and WORK_DIR, FACADE_ASSEMBLY (the assembly to
# test) and FILES (a list of the other files the tests load, copied beside it).
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY ${FILES} "${ASSEMBLY}" DESTINATION "${WORK_DIR}")
file(COPY "${FACADE_ASSEMBLY}" DESTINATION "${WORK_DIR}")
get_filename_component(assembly_name "${ASSEMBLY}" NAME)
set(ASSEMBLY "${WORK_DIR}/${assembly_name}")
include("${CMAKE_CURRENT_LIST_DIR}/run_nunit.cmake")
