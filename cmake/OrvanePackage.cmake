# Installation and the CMake package that lets a consumer call find_package(OrvaneIFCli CONFIG): headers,
# libraries, the export set OrvaneIFCliTargets and its config and version files. The camera runner
# installs itself into the same export set (cameras/CMakeLists.txt); the grab tool installs itself too.
include(CMakePackageConfigHelpers)

set(ORVANE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/OrvaneIFCli")

# The names a consumer sees: OrvaneIFCli::bridge and so on, matching the in-tree aliases.
set_target_properties(orvane_codepage PROPERTIES EXPORT_NAME codepage)
set_target_properties(orvane_system PROPERTIES EXPORT_NAME system)
set_target_properties(orvane_convert PROPERTIES EXPORT_NAME convert)
set_target_properties(orvane_bridge PROPERTIES EXPORT_NAME bridge)
set_target_properties(orvane_runner_api PROPERTIES EXPORT_NAME runner_api)
if(TARGET orvane_camera_runner)
  set_target_properties(orvane_camera_runner PROPERTIES EXPORT_NAME camera_runner)
endif()

foreach(include_tree platform/codepage platform/system runner convert bridge)
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/${include_tree}/include/"
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
    FILES_MATCHING PATTERN "*.h")
endforeach()

install(TARGETS orvane_codepage orvane_system orvane_convert orvane_bridge orvane_runner_api
  EXPORT OrvaneIFCliTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
  INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")

install(EXPORT OrvaneIFCliTargets
  NAMESPACE OrvaneIFCli::
  FILE OrvaneIFCliTargets.cmake
  DESTINATION "${ORVANE_INSTALL_CMAKEDIR}")

configure_package_config_file(
  "${CMAKE_CURRENT_LIST_DIR}/OrvaneIFCliConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/OrvaneIFCliConfig.cmake"
  INSTALL_DESTINATION "${ORVANE_INSTALL_CMAKEDIR}")
write_basic_package_version_file(
  "${PROJECT_BINARY_DIR}/OrvaneIFCliConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/OrvaneIFCliConfig.cmake"
  "${PROJECT_BINARY_DIR}/OrvaneIFCliConfigVersion.cmake"
  DESTINATION "${ORVANE_INSTALL_CMAKEDIR}")
