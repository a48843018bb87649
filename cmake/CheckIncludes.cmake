# Keeps each directory to the #include "dir/..." prefixes it may use, so that no library reaches
# up into one built after it. Run by CTest:
#   cmake -DROOT=<source folder> -P cmake/CheckIncludes.cmake
# Fails with one line per offending include: the file and the include it may not use.

# What each directory builds on: the directories its library's DEPS name (tests add what their own
# DEPS name). A directory may include its own headers and, through its bases, everything they build
# on. Platform sub-folders are named alone, as their headers are included ("rtl/...",
# "graphics/..."). An entry with a slash allows only that header or folder, for a directory that
# links one small library of another folder. "*" allows everything.
set(builds_on_rtl          "")
set(builds_on_xml          rtl)
set(builds_on_testsupport  rtl)
set(builds_on_graphics     rtl)
set(builds_on_media        rtl)
set(builds_on_forms        graphics)
set(builds_on_shell        rtl)
set(builds_on_swf          rtl xml graphics/Color.h)
set(builds_on_movie        swf media graphics)
set(builds_on_gif          rtl graphics)
# The bitmap core and the processing routines are one library: each may include the other.
set(builds_on_imagecore    rtl graphics forms imageproc)
set(builds_on_imageproc    rtl graphics imagecore)
set(builds_on_imageio      imagecore imageproc)
# Tests that need a concrete view link the views library.
set(builds_on_imageproc/tests imageview)
set(builds_on_imageio/tests imageview)
set(builds_on_imageview    imageio forms)
set(builds_on_controls     forms)
set(builds_on_navbar       forms)
set(builds_on_ascompiler   swf movie)
set(builds_on_player       swf graphics)
set(builds_on_player/tests movie)
set(builds_on_bench        *)
set(builds_on_app          *)
# Every tests/ folder may also use the test-support library.
set(tests_also_use testsupport)

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "CheckIncludes: pass -DROOT=<source folder>")
endif()

# Everything a directory (or a tests/ key) may include, its bases' bases included.
function(allowed_prefixes key out)
  set(pending ${builds_on_${key}})
  set(seen)
  set(result)
  while(pending)
    list(POP_FRONT pending entry)
    if(entry IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${entry})
    list(APPEND result ${entry})
    if(NOT entry MATCHES "/" AND DEFINED builds_on_${entry})
      list(APPEND pending ${builds_on_${entry}})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Top-level folders that the build adds; build trees and hidden folders are never scanned.
file(GLOB top_entries RELATIVE ${ROOT} ${ROOT}/*)
set(sources)
foreach(entry IN LISTS top_entries)
  if(IS_DIRECTORY ${ROOT}/${entry} AND EXISTS ${ROOT}/${entry}/CMakeLists.txt)
    file(GLOB_RECURSE found RELATIVE ${ROOT}
         ${ROOT}/${entry}/*.h ${ROOT}/${entry}/*.hpp ${ROOT}/${entry}/*.c ${ROOT}/${entry}/*.cpp)
    list(APPEND sources ${found})
  endif()
endforeach()

set(violations)
foreach(source IN LISTS sources)
  # The directory a file belongs to: its top-level folder, or the sub-folder of platform/.
  string(REPLACE "/" ";" parts ${source})
  list(GET parts 0 dir)
  set(subdir_index 1)
  if(dir STREQUAL "platform")
    list(GET parts 1 dir)
    set(subdir_index 2)
  endif()
  if(NOT DEFINED builds_on_${dir})
    list(APPEND violations "${source}: directory '${dir}' has no row in cmake/CheckIncludes.cmake")
    continue()
  endif()
  allowed_prefixes(${dir} allowed)
  list(LENGTH parts depth)
  if(depth GREATER subdir_index)
    list(GET parts ${subdir_index} sub)
    # Test-only folders: tests/, and testsupport/ for builders that several test programs share.
    if(sub STREQUAL "tests" OR sub STREQUAL "testsupport")
      allowed_prefixes(${dir}/tests test_extra)
      list(APPEND allowed ${test_extra} ${tests_also_use})
    endif()
  endif()

  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
    # "platform/rtl/..." names the same header as "rtl/...".
    string(REGEX REPLACE "^platform/" "" path "${included}")
    string(REGEX REPLACE "/.*" "" target_dir "${path}")
    if(target_dir STREQUAL dir OR "*" IN_LIST allowed OR target_dir IN_LIST allowed)
      continue()
    endif()
    set(ok FALSE)
    foreach(prefix IN LISTS allowed)
      if(prefix MATCHES "/")
        string(LENGTH "${prefix}" prefix_length)
        string(SUBSTRING "${path}" 0 ${prefix_length} head)
        if(head STREQUAL prefix)
          set(ok TRUE)
          break()
        endif()
      endif()
    endforeach()
    if(NOT ok)
      list(APPEND violations "${source}: #include \"${included}\" reaches '${target_dir}', which '${dir}' does not build on")
    endif()
  endforeach()
endforeach()

if(violations)
  foreach(violation IN LISTS violations)
    message(NOTICE "${violation}")
  endforeach()
  list(LENGTH violations count)
  message(FATAL_ERROR "${count} includes outside the directory layering")
endif()
list(LENGTH sources checked)
message(STATUS "Includes of ${checked} files keep to the directory layering")
