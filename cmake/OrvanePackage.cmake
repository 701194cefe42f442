# Installation and the CMake package that lets a consumer call find_package(OrvaneIFCli CONFIG).
include(CMakePackageConfigHelpers)
