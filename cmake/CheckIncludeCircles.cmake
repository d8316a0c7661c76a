# Fails when the files of a source folder include each other in a circle.
#
#   cmake -DFOLDERS=<dir>,<dir> [-DKNOWN=<unit>,<unit>] [-DBY=folder]
#         [-DSTAMP=<file>] -P CheckIncludeCircles.cmake
#
# (commas, so that the lists pass through a build command unharmed)
#
# A header and the sources that implement it are one unit: "wall.h",
# "wall.cpp" and "wall_p.h" are the unit "wall". A unit depends on another
# when one of its files includes a file of the other with #include "...";
# an include is matched by file name anywhere under the same folder (each
# folder's targets put their own folders on the include path, so names are
# unique there). tests/ folders are left out: tests sit above everything.
# With BY=folder a unit is instead a sub-folder of a FOLDERS entry (its path
# below it; the files at its top are the unit "."), so the folders compiled
# into one target must include each other one way too.
#
# Units that depend on nothing left, or that nothing left depends on, are
# taken away until none is; what remains lies on a circle or between two.
# KNOWN names units of a circle not yet broken, exactly: the check passes
# while the remaining units (of all FOLDERS together) are the known ones, so
# a new circle, or an old one that takes in one more unit, fails, and so does
# a known unit that no longer lies on a circle (drop it from the list): the
# list only ever gets shorter and always says what is left. STAMP is touched
# on success (the build's custom command).
cmake_minimum_required(VERSION 3.16)

if(NOT FOLDERS)
  message(FATAL_ERROR "CheckIncludeCircles: FOLDERS is empty")
endif()
string(REPLACE "," ";" FOLDERS "${FOLDERS}")
string(REPLACE "," ";" KNOWN "${KNOWN}")

function(_unit_of name out)
  get_filename_component(stem "${name}" NAME_WE)
  string(REGEX REPLACE "_p$" "" stem "${stem}")
  set(${out} "${stem}" PARENT_SCOPE)
endfunction()

set(failed FALSE)
set(all_left "")
foreach(root IN LISTS FOLDERS)
  get_filename_component(root "${root}" ABSOLUTE)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}"
       "${root}/*.h" "${root}/*.hpp" "${root}/*.cpp" "${root}/*.cc")
  list(FILTER files EXCLUDE REGEX "(^|/)tests/")
  list(SORT files)

  # File name -> unit, for the files of this folder.
  set(units "")
  set(names "")
  foreach(f IN LISTS files)
    get_filename_component(n "${f}" NAME)
    if(n IN_LIST names)
      message(FATAL_ERROR "CheckIncludeCircles: ${root}: two files named ${n}")
    endif()
    list(APPEND names "${n}")
    if(BY STREQUAL "folder")
      get_filename_component(u "${f}" DIRECTORY)
      if(u STREQUAL "")
        set(u ".")
      endif()
    else()
      _unit_of("${n}" u)
    endif()
    set(unit_of_${n} "${u}")
    list(APPEND units "${u}")
  endforeach()
  list(REMOVE_DUPLICATES units)
  foreach(u IN LISTS units)
    set(out_${u} "")
    set(why_${u} "")
  endforeach()

  # Edges: unit -> units it includes.
  foreach(f IN LISTS files)
    get_filename_component(n "${f}" NAME)
    set(u "${unit_of_${n}}")
    file(STRINGS "${root}/${f}" incs REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS incs)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" inc "${line}")
      get_filename_component(target "${inc}" NAME)
      if(target IN_LIST names)
        set(v "${unit_of_${target}}")
        if(NOT v STREQUAL u AND NOT v IN_LIST out_${u})
          list(APPEND out_${u} "${v}")
          list(APPEND why_${u} "${f} includes \"${inc}\"")
        endif()
      endif()
    endforeach()
  endforeach()

  # Peel: drop units with no edge out to, or no edge in from, the units left.
  set(left ${units})
  set(changed TRUE)
  while(changed)
    set(changed FALSE)
    set(has_in "")
    foreach(u IN LISTS left)
      foreach(v IN LISTS out_${u})
        if(v IN_LIST left)
          list(APPEND has_in "${v}")
        endif()
      endforeach()
    endforeach()
    set(next "")
    foreach(u IN LISTS left)
      set(has_out FALSE)
      foreach(v IN LISTS out_${u})
        if(v IN_LIST left)
          set(has_out TRUE)
          break()
        endif()
      endforeach()
      if(has_out AND u IN_LIST has_in)
        list(APPEND next "${u}")
      else()
        set(changed TRUE)
      endif()
    endforeach()
    set(left ${next})
  endwhile()

  list(APPEND all_left ${left})
  set(unknown "")
  foreach(u IN LISTS left)
    if(NOT u IN_LIST KNOWN)
      list(APPEND unknown "${u}")
    endif()
  endforeach()
  if(unknown)
    set(failed TRUE)
    string(REPLACE ";" ", " shown "${left}")
    string(REPLACE ";" ", " new "${unknown}")
    message("${root}: units include each other in a circle: ${shown}")
    message("  not among the known ones: ${new}")
    foreach(u IN LISTS left)
      list(LENGTH out_${u} count)
      if(count GREATER 0)
        math(EXPR last "${count} - 1")
        foreach(i RANGE ${last})
          list(GET out_${u} ${i} v)
          if(v IN_LIST left)
            list(GET why_${u} ${i} why)
            message("    ${why}")
          endif()
        endforeach()
      endif()
    endforeach()
  endif()
endforeach()

set(gone "")
foreach(u IN LISTS KNOWN)
  if(NOT u IN_LIST all_left)
    list(APPEND gone "${u}")
  endif()
endforeach()
if(gone)
  set(failed TRUE)
  string(REPLACE ";" ", " shown "${gone}")
  message("known to lie on a circle but no longer do: ${shown}")
  message("  take them out of the known list")
endif()

if(failed)
  message(FATAL_ERROR "CheckIncludeCircles: the include circles differ from the known list (see above); break a circle through an interface the layer above installs, and keep the list exact")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
