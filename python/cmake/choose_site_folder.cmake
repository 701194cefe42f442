# Run by cmake --install: chooses the folder the orvane package goes to for the prefix the install is
# given (--prefix, or the configured one), and says where that is and whether the interpreter imports
# from it (a venv's own interpreter when the prefix is a venv). Sets ORVANE_PYTHON_SITE_FOLDER, relative to the prefix, for the package's install rules.
#
# Given by python/CMakeLists.txt: ORVANE_PYTHON_EXECUTABLE, ORVANE_PYTHON_SITE_FOLDER_SCRIPT, and
# ORVANE_PYTHON_CONFIGURED_FOLDER, the folder chosen at configure time for CMAKE_INSTALL_PREFIX then,
# whose depth the extension's RPATH (the way up to the runner library) was made for.
# A venv given as the prefix is asked by its own interpreter, the one that is to import the package.
set(interpreter "${ORVANE_PYTHON_EXECUTABLE}")
if(EXISTS "${CMAKE_INSTALL_PREFIX}/pyvenv.cfg" AND EXISTS "${CMAKE_INSTALL_PREFIX}/bin/python")
  set(interpreter "${CMAKE_INSTALL_PREFIX}/bin/python")
endif()
execute_process(
  COMMAND "${interpreter}" "${ORVANE_PYTHON_SITE_FOLDER_SCRIPT}" "${CMAKE_INSTALL_PREFIX}"
  OUTPUT_VARIABLE site_folder_output
  RESULT_VARIABLE site_folder_result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT site_folder_result EQUAL 0)
  message(FATAL_ERROR "${interpreter} could not name its site folder under ${CMAKE_INSTALL_PREFIX}: "
                      "${site_folder_output}")
endif()
string(REPLACE "\n" ";" site_folder_output "${site_folder_output}")
list(GET site_folder_output 0 chosen_folder)
list(GET site_folder_output 1 chosen_searched)

# The extension finds the runner library by a path relative to itself, fixed when it was linked: a
# folder of another depth would break it, so the package then keeps the configured folder.
file(RELATIVE_PATH chosen_depth "/${chosen_folder}" "/")
file(RELATIVE_PATH configured_depth "/${ORVANE_PYTHON_CONFIGURED_FOLDER}" "/")
if(NOT chosen_depth STREQUAL configured_depth)
  set(chosen_folder "${ORVANE_PYTHON_CONFIGURED_FOLDER}")
  set(chosen_searched "not-searched")
endif()
set(ORVANE_PYTHON_SITE_FOLDER "${chosen_folder}")

set(package_parent "${CMAKE_INSTALL_PREFIX}/${ORVANE_PYTHON_SITE_FOLDER}")
if(chosen_searched STREQUAL "searched")
  message(STATUS "The orvane package goes to ${package_parent}/orvane, where ${interpreter} imports it from")
else()
  message(STATUS "The orvane package goes to ${package_parent}/orvane, which ${interpreter} does not "
                 "search: run Python with PYTHONPATH=${package_parent} (or add that folder to sys.path)")
endif()
