# What a .NET developer does with the package: a new console project, `dotnet add package` from a folder
# feed, README's example (the first C# block of its .NET section) as its program, `dotnet run`. Offline:
# the project's NuGet settings name only the feed, and the packages are unpacked into a folder of this
# run, never from a cache of earlier ones.
# Variables: DOTNET, FEED (the folder holding OrvaneIFCli.*.nupkg), README, WORK_DIR.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(ENV{NUGET_PACKAGES} "${WORK_DIR}/packages")
file(WRITE "${WORK_DIR}/nuget.config"
  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<configuration>\n  <packageSources>\n    <clear />\n"
  "    <add key=\"orvane\" value=\"${FEED}\" />\n  </packageSources>\n</configuration>\n")

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  message("${output}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}")
  endif()
endfunction()

# What the package holds: both assemblies, the native library with the runner library it drives, the
# README and the licence.
file(GLOB package "${FEED}/OrvaneIFCli.*.nupkg")
list(LENGTH package packages)
if(NOT packages EQUAL 1)
  message(FATAL_ERROR "expected one OrvaneIFCli package in ${FEED}, found: ${package}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf "${package}" OUTPUT_VARIABLE entries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${package}")
endif()
foreach(entry lib/netstandard2.0/OrvaneIFCli.dll lib/net8.0/OrvaneIFCli.dll
              runtimes/linux-x64/native/liborvane_dotnet.so runtimes/linux-x64/native/liborvane_camera_runner.so.0
              README.md LICENSE)
  string(FIND "${entries}" "${entry}\n" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${package} has no ${entry}; it holds:\n${entries}")
  endif()
endforeach()

file(READ "${README}" readme)
string(FIND "${readme}" "\n## .NET\n" section)
if(section EQUAL -1)
  message(FATAL_ERROR "no .NET section in README")
endif()
string(SUBSTRING "${readme}" ${section} -1 readme)
string(FIND "${readme}" "```csharp\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "no C# example in README's .NET section")
endif()
run("${DOTNET}" new console --output Grab --name Grab)
file(REMOVE "${WORK_DIR}/Grab/Program.cs")
math(EXPR start "${start} + 10")
string(SUBSTRING "${readme}" ${start} -1 readme)
string(FIND "${readme}" "```\n" end)
string(SUBSTRING "${readme}" 0 ${end} example)
file(WRITE "${WORK_DIR}/Grab/Grab.cs" "${example}")
run("${DOTNET}" add Grab/Grab.csproj package OrvaneIFCli)
run("${DOTNET}" run --project Grab/Grab.csproj)
file(REMOVE_RECURSE "${WORK_DIR}")
