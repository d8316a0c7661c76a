# The last install step (see PlexaInstall.cmake), run by `cmake --install`
# after every file is in place.
#
# 1. The state folder (PLEXA_INSTALL_STATE_DIR, "var/"): what the services
#    write lies there (settings they rewrite by a new file renamed over the
#    old one, their locks, keys, the database). What an installation of the
#    earlier layout made beside the programs is moved into it, so no setting
#    or record is lost; its old lock files are removed. Root installing makes
#    everything outside the state folder root's, none of it writable by
#    another: root runs the installed programs (every "-install", `make
#    uninstall`), and no folder on their library path or holding a program
#    may be the account's.
# 2. The install record (install_record.dat beside Purgel): every file of the
#    installed tree by its final path, so Purgel removes what was installed
#    and then the tree itself.
# 3. Root installing into the live system (no DESTDIR): each service's
#    "-install" makes the account "plexa" when missing, hands it the files and
#    folders the service writes (settings, keys, the database folder) and
#    writes the service's systemd unit (User=plexa, Restart=on-failure). The
#    state folder is then the account's alone (mode 0700).
#    PLEXA_INSTALL_NO_UNITS=1 in the environment skips this step (the tree
#    outside the state folder is still made root's alone).
#    A package built with DESTDIR does this in its own post-install step.

set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(state "${root}/${PLEXA_INSTALL_STATE_DIR}")

# --- 1. The state folder ---------------------------------------------------
if(IS_SYMLINK "${state}" OR (EXISTS "${state}" AND NOT IS_DIRECTORY "${state}"))
  message(FATAL_ERROR "${state} is not a folder")
endif()
if(NOT EXISTS "${state}")
  file(MAKE_DIRECTORY "${state}")
endif()
# Root installing takes the folder until the end of this step (see
# PlexaInstall.cmake), so nothing moved or written there meets a link.
# The top folder too: an earlier layout gave it to the account's group with
# mode 1775, and nothing may be added there while this step moves.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0" AND "$ENV{DESTDIR}" STREQUAL "")
  execute_process(COMMAND chown -h 0:0 "${state}" "${root}" RESULT_VARIABLE rc1)
  execute_process(COMMAND chmod 0755 "${root}" RESULT_VARIABLE rc2)
  if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
    message(FATAL_ERROR "cannot make ${root} root's alone")
  endif()
endif()
file(CHMOD "${state}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(GLOB logs RELATIVE "${root}" "${root}/Kandor--*")
foreach(name IN LISTS PLEXA_INSTALL_STATE_MADE logs)
  if(IS_SYMLINK "${root}/${name}")
    file(REMOVE "${root}/${name}") # never followed: the account may have made it
  elseif(EXISTS "${root}/${name}" AND NOT EXISTS "${state}/${name}")
    file(RENAME "${root}/${name}" "${state}/${name}")
    message(STATUS "Moved: ${root}/${name} to ${state}/${name}")
  endif()
endforeach()
file(GLOB locks "${root}/*.lock" "${root}/Kandor.pipe")
foreach(lock IN LISTS locks)
  file(REMOVE "${lock}")
endforeach()

if(uid STREQUAL "0" AND "$ENV{DESTDIR}" STREQUAL "")
  # Root's alone: the tree outside the state folder. The account may have
  # made other entries at the top in the earlier layout: whatever another
  # user owns there goes into the state folder (where no program looks for a
  # library or a program; one whose name the state folder holds already into
  # its "earlier/", numbered), then nothing left is another's or writable by
  # the group or others. Links are neither followed nor changed.
  execute_process(COMMAND find "${root}" -mindepth 1 -maxdepth 1 ! -path "${state}" ! -uid 0
      -exec mv -n -t "${state}" {} + RESULT_VARIABLE rc1)
  execute_process(COMMAND find "${root}" -mindepth 1 -maxdepth 1 ! -path "${state}" ! -uid 0 -print -quit
    OUTPUT_VARIABLE left RESULT_VARIABLE rc2)
  set(rc3 0)
  if(NOT left STREQUAL "")
    file(MAKE_DIRECTORY "${state}/earlier")
    execute_process(COMMAND find "${root}" -mindepth 1 -maxdepth 1 ! -path "${state}" ! -uid 0
        -exec mv --backup=numbered -t "${state}/earlier" {} + RESULT_VARIABLE rc3)
  endif()
  execute_process(COMMAND find "${root}" -path "${state}" -prune -o ! -type l
      "(" ! -uid 0 -o ! -gid 0 -o -perm /022 ")" -exec chown -h 0:0 {} + -exec chmod go-w {} +
    RESULT_VARIABLE rc4)
  foreach(rc IN ITEMS ${rc1} ${rc2} ${rc3} ${rc4})
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "cannot make ${root} root's alone")
    endif()
  endforeach()
endif()

# --- 2. The install record -------------------------------------------------
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
list(SORT files)
set(json "{\n  \"file\": [")
set(sep "")
foreach(f IN LISTS files)
  if(f STREQUAL "install_record.dat")
    continue()
  endif()
  set(p "${CMAKE_INSTALL_PREFIX}/${f}")
  string(REPLACE "\\" "\\\\" p "${p}")
  string(REPLACE "\"" "\\\"" p "${p}")
  string(APPEND json "${sep}\n    \"${p}\"")
  set(sep ",")
endforeach()
string(APPEND json "\n  ]\n}\n")
file(WRITE "${root}/install_record.dat" "${json}")
file(CHMOD "${root}/install_record.dat" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
message(STATUS "Installing: ${root}/install_record.dat")

# --- 3. Services, account and ownership ------------------------------------
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL "0")
  message(STATUS "Not root: the services are not registered and the tree stays the installing user's")
  return()
endif()
if("$ENV{PLEXA_INSTALL_NO_UNITS}" STREQUAL "1")
  return()
endif()

foreach(entry IN LISTS PLEXA_INSTALL_SERVICES)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 service)
  list(GET entry 1 option)
  if(NOT EXISTS "${root}/${service}")
    continue()
  endif()
  execute_process(COMMAND "${root}/${service}" ${option}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 60)
  string(STRIP "${out}" out)
  if(rc EQUAL 0)
    message(STATUS "${service} ${option}:\n${out}")
  else()
    message(WARNING "${service} ${option} failed (${rc}):\n${out}")
  endif()
endforeach()

# The account the services run as: the owner the master's "-install" gave
# its database folder (it made the account when missing). A folder, not a
# link: no other user can have placed it there (the state folder is root's
# or the account's alone), so its owner is the account's.
set(db "${state}/VResource")
set(line "")
if(IS_DIRECTORY "${db}" AND NOT IS_SYMLINK "${db}")
  execute_process(COMMAND stat -c "%u:%g" -- "${db}" RESULT_VARIABLE rc OUTPUT_VARIABLE line
    OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT line MATCHES "^([0-9]+):([0-9]+)$" OR CMAKE_MATCH_1 STREQUAL "0")
  message(WARNING "No account \"plexa\" was given ${db}: ${root} stays root's alone, and the services cannot write their state folder")
  return()
endif()
set(uid "${CMAKE_MATCH_1}")
set(gid "${CMAKE_MATCH_2}")
# The state folder and all it holds (the default settings root put there,
# what was moved from beside the programs): the account's alone. chown -R
# follows no link it meets.
# Nothing in it is for others (the default settings came 0644, the dump
# folder 0755): files 0600, folders 0700, what is executable stays so for
# the account. chmod -R passes over the links it meets.
execute_process(COMMAND chown -R -P "${uid}:${gid}" "${state}" RESULT_VARIABLE rc1)
execute_process(COMMAND chmod -R go-rwx "${state}" RESULT_VARIABLE rc3)
execute_process(COMMAND chmod 0700 "${state}" RESULT_VARIABLE rc2)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0 OR NOT rc3 EQUAL 0)
  message(FATAL_ERROR "cannot give ${state} to \"plexa\"")
endif()
message(STATUS "${root}: root's, mode 0755; ${state}: \"plexa\" (uid ${uid}), mode 0700")
