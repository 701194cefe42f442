# The .NET SDK's build of the facade, where `dotnet` is on PATH: OrvaneIFCli.dll for netstandard2.0 and
# net8.0, the xunit tests on the SDK's runtime, the NuGet package and its test. Build output and restore
# state go under this build folder (dotnet/Directory.Build.props puts obj/ and bin/ there); packages come
# from the machine's NuGet settings and cache. Without an SDK that can build the tests' net10.0 projects,
# a CTest entry says that these tests were skipped, and why.
find_program(ORVANE_DOTNET_SDK dotnet)
set(sdk_missing "")
if(NOT ORVANE_DOTNET_SDK)
  set(sdk_missing "no .NET SDK (dotnet) on PATH")
else()
  execute_process(COMMAND ${ORVANE_DOTNET_SDK} --version OUTPUT_VARIABLE sdk_version RESULT_VARIABLE sdk_result
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE TIMEOUT 60)
  if(NOT sdk_result EQUAL 0)
    set(sdk_missing "dotnet --version failed (a .NET host without an SDK?)")
  elseif(sdk_version VERSION_LESS 10)
    set(sdk_missing ".NET SDK ${sdk_version} is older than 10, which the net10.0 test projects need")
  endif()
endif()
if(sdk_missing)
  message(STATUS "${sdk_missing}: the assembly is built with Mono only, the xunit tests and the NuGet package are skipped")
  if(ORVANE_BUILD_TESTS)
    add_test(NAME dotnet_sdk_tests
      COMMAND sh -c "echo 'dotnet_sdk_tests: ${sdk_missing}: the xunit tests on the SDK runtime and the NuGet package test are skipped'; exit 77")
    set_tests_properties(dotnet_sdk_tests PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  return()
endif()

set(sdk_dir "${CMAKE_CURRENT_BINARY_DIR}/sdk")
set(package_feed "${CMAKE_CURRENT_BINARY_DIR}/package-feed")
set(package_native_dir "${CMAKE_CURRENT_BINARY_DIR}/package-native")
# The SDK and MSBuild leave nothing running (no reused build nodes, no compiler server) and print no
# banners.
set(sdk_environment DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
                    MSBUILDDISABLENODEREUSE=1 UseSharedCompilation=false DOTNET_CLI_UI_LANGUAGE=en)

# The package's native files: the C ABI library again, finding its runner library beside itself
# ($ORIGIN) rather than in this build tree, and the runner library under its soname.
add_library(orvane_dotnet_packaged SHARED $<TARGET_OBJECTS:orvane_dotnet_abi>)
orvane_dotnet_native_library(orvane_dotnet_packaged "${package_native_dir}")
target_link_libraries(orvane_dotnet_packaged PRIVATE orvane_camera_runner)
set_target_properties(orvane_dotnet_packaged PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
add_custom_command(TARGET orvane_dotnet_packaged POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_SONAME_FILE:orvane_camera_runner>" "${package_native_dir}/"
  VERBATIM)

file(GLOB_RECURSE sdk_sources CONFIGURE_DEPENDS
  "${CMAKE_CURRENT_SOURCE_DIR}/managed/*" "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cs"
  "${CMAKE_CURRENT_SOURCE_DIR}/tests/xunit/*")
set(sdk_properties
  -nologo -c Release
  "-p:OrvaneBuildDir=${sdk_dir}"
  "-p:OrvaneNativeDir=${CMAKE_CURRENT_BINARY_DIR}"
  "-p:OrvaneRecordingNativeDir=${CMAKE_CURRENT_BINARY_DIR}/tests/recording"
  "-p:OrvanePackageNativeDir=${package_native_dir}"
  "-p:OrvanePackageRunnerLibrary=$<TARGET_SONAME_FILE_NAME:orvane_camera_runner>")
set(sdk_run ${CMAKE_COMMAND} -E env ${sdk_environment} ${ORVANE_DOTNET_SDK})
# Every project is built in turn: they share the assembly's project, which concurrent builds would
# write at once. Then the assembly is packed into a folder that holds only this package.
set(sdk_steps COMMAND ${sdk_run} build "${CMAKE_CURRENT_SOURCE_DIR}/managed/OrvaneIFCli.csproj" ${sdk_properties})
set(sdk_depends orvane_dotnet orvane_dotnet_packaged)
if(ORVANE_BUILD_TESTS)
  list(APPEND sdk_steps
    COMMAND ${sdk_run} build "${CMAKE_CURRENT_SOURCE_DIR}/tests/xunit/OrvaneIFCli.Tests.csproj" ${sdk_properties}
    COMMAND ${sdk_run} build "${CMAKE_CURRENT_SOURCE_DIR}/tests/xunit/OrvaneIFCli.RecordingTests.csproj" ${sdk_properties})
  list(APPEND sdk_depends orvane_dotnet_recording)
endif()
set(sdk_stamp "${sdk_dir}/built.stamp")
add_custom_command(OUTPUT "${sdk_stamp}"
  ${sdk_steps}
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${package_feed}"
  COMMAND ${sdk_run} pack "${CMAKE_CURRENT_SOURCE_DIR}/managed/OrvaneIFCli.csproj" --no-build ${sdk_properties} -o "${package_feed}"
  COMMAND ${CMAKE_COMMAND} -E touch "${sdk_stamp}"
  DEPENDS ${sdk_sources} "${CMAKE_CURRENT_SOURCE_DIR}/Directory.Build.props" "${CMAKE_CURRENT_SOURCE_DIR}/README.md"
          "${PROJECT_SOURCE_DIR}/LICENSE" ${sdk_depends}
  COMMENT "Building the assembly, its xunit tests and the NuGet package with the .NET SDK"
  VERBATIM)
add_custom_target(orvane_dotnet_sdk ALL DEPENDS "${sdk_stamp}")

# The package beside the other shared files of the install, as a folder feed: `dotnet add package
# OrvaneIFCli --source PREFIX/share/orvane-dotnet`.
install(DIRECTORY "${package_feed}/" DESTINATION "${CMAKE_INSTALL_DATADIR}/orvane-dotnet" COMPONENT dotnet
        FILES_MATCHING PATTERN "*.nupkg")

if(NOT ORVANE_BUILD_TESTS)
  return()
endif()

# Runs one built xunit project with `dotnet test` and fails unless it ran tests and all passed.
function(orvane_xunit_test name project)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND}
      -DDOTNET=${ORVANE_DOTNET_SDK}
      -DPROJECT=${CMAKE_CURRENT_SOURCE_DIR}/tests/xunit/${project}.csproj
      -DBUILD_DIR=${sdk_dir}
      -DRESULTS_DIR=${CMAKE_CURRENT_BINARY_DIR}/tests/${name}-results
      -DSUMMARY_FILE=${CMAKE_CURRENT_BINARY_DIR}/tests/${name}-summary.txt
      -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_xunit.cmake)
  # UTF-8 texts as on Mono; the SDK quiet and in English, so that the summary line is found.
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8;${sdk_environment}" TIMEOUT 300)
endfunction()
orvane_xunit_test(dotnet_sdk_simulated_runner OrvaneIFCli.Tests)
orvane_xunit_test(dotnet_sdk_recording_runner OrvaneIFCli.RecordingTests)

# One file for every runtime: the SDK's netstandard2.0 build under the NUnit tests on Mono, in place of the
# mcs build they were compiled against. Mono loads it through its netstandard facade (mono-devel).
set(mono_netstandard_facade /usr/lib/mono/4.5/Facades/netstandard.dll)
if(EXISTS "${mono_netstandard_facade}")
  add_test(NAME dotnet_sdk_assembly_on_mono
    COMMAND ${CMAKE_COMMAND}
      -DNUNIT_CONSOLE=${ORVANE_NUNIT_CONSOLE}
      "-DASSEMBLY=${PROJECT_BINARY_DIR}/dotnet/OrvaneIFCli.Tests.dll"
      "-DFACADE_ASSEMBLY=${sdk_dir}/bin/OrvaneIFCli/Release/netstandard2.0/OrvaneIFCli.dll"
      "-DFILES=${PROJECT_BINARY_DIR}/dotnet/OrvaneIFCli.ExitProgram.exe;$<TARGET_FILE:orvane_dotnet>;${ORVANE_NUNIT_FRAMEWORK}"
      -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/tests/sdk-assembly-on-mono
      -DRESULT_FILE=${CMAKE_CURRENT_BINARY_DIR}/tests/dotnet_sdk_assembly_on_mono-result.xml
      -DSUMMARY_FILE=${CMAKE_CURRENT_BINARY_DIR}/tests/dotnet_sdk_assembly_on_mono-summary.txt
      -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_nunit_over_assembly.cmake)
  set_tests_properties(dotnet_sdk_assembly_on_mono PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8" TIMEOUT 300)
else()
  add_test(NAME dotnet_sdk_assembly_on_mono
    COMMAND sh -c "echo 'dotnet_sdk_assembly_on_mono: Mono has no netstandard facade (${mono_netstandard_facade}; scripts/setup installs mono-devel): the SDK assembly on Mono is skipped'; exit 77")
  set_tests_properties(dotnet_sdk_assembly_on_mono PROPERTIES SKIP_RETURN_CODE 77)
endif()

# A new console project of a .NET developer's own: the package from a folder feed, README's example, run.
add_test(NAME dotnet_package_runs_the_readme_example
  COMMAND ${CMAKE_COMMAND}
    -DDOTNET=${ORVANE_DOTNET_SDK}
    -DFEED=${package_feed}
    -DREADME=${PROJECT_SOURCE_DIR}/README.md
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/package-test
    -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/run_package_example.cmake)
set_tests_properties(dotnet_package_runs_the_readme_example PROPERTIES
  ENVIRONMENT "LC_ALL=C.UTF-8;${sdk_environment}"
  PASS_REGULAR_EXPRESSION "cam0 scan 1 frame 4: 640x480, first pixel 12, .*cam1 scan 1 frame 4: 640x480|cam1 scan 1 frame 4: 640x480.*cam0 scan 1 frame 4: 640x480, first pixel 12, "
  TIMEOUT 300)
