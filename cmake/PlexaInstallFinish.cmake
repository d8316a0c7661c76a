# The last install step (see PlexaInstall.cmake), run by `cmake --install`
# after every file is in place.
#
# 1. The remover's install record (install_record.dat beside Purgel): every
#    file of the installed tree by its final path, so Purgel removes what was
#    installed and then the tree itself.
# 2. Root installing into the live system (no DESTDIR): each service's
#    "-install" makes the account "plexa" when missing, hands it the files and
#    folders the service writes (settings, keys, the database folder) and
#    writes the service's systemd unit (User=plexa, Restart=on-failure). The
#    top folder then gets the account's group and mode 1775: the services keep
#    their lock files and rewrite their settings beside the executables (by a
#    temporary file renamed over the old one), and the sticky bit lets them
#    replace only the files they own, never a program or library of root's.
#    PLEXA_INSTALL_NO_UNITS=1 in the environment skips this step.
#    A package built with DESTDIR does this in its own post-install step.

set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")

# --- 1. The install record -------------------------------------------------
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

# --- 2. Services, account and ownership ------------------------------------
if(NOT "$ENV{DESTDIR}" STREQUAL "" OR "$ENV{PLEXA_INSTALL_NO_UNITS}" STREQUAL "1")
  return()
endif()
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL "0")
  message(STATUS "Not root: the services are not registered and the tree stays the installing user's")
  return()
endif()

foreach(entry IN LISTS PLEXA_INSTALL_SERVICES)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 service)
  list(GET entry 1 option)
  if(NOT EXISTS "${root}/${service}")
    continue()
  endif()
  # Kandor reads none of the test settings: under a test's unit folder it
  # would write the system's unit and make the real account.
  if(service STREQUAL "Kandor" AND NOT "$ENV{PLEXA_TEST_UNIT_DIR}" STREQUAL "")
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

# The account the services run as, as "-install" looks it up.
set(tool "$ENV{PLEXA_TEST_ACCOUNT_TOOL}")
if(tool MATCHES "^/")
  execute_process(COMMAND "${tool}" getent passwd plexa RESULT_VARIABLE rc OUTPUT_VARIABLE line)
else()
  execute_process(COMMAND getent passwd plexa RESULT_VARIABLE rc OUTPUT_VARIABLE line)
endif()
if(NOT rc EQUAL 0 OR NOT line MATCHES "^plexa:[^:]*:([0-9]+):([0-9]+):")
  message(WARNING "No account \"plexa\": ${root} stays root's alone, and the services cannot write beside themselves")
  return()
endif()
set(gid "${CMAKE_MATCH_2}")
execute_process(COMMAND chown "0:${gid}" "${root}" RESULT_VARIABLE rc1)
execute_process(COMMAND chmod 1775 "${root}" RESULT_VARIABLE rc2)
if(NOT rc1 EQUAL 0 OR NOT rc2 EQUAL 0)
  message(FATAL_ERROR "cannot give ${root} to the group of \"plexa\"")
endif()
message(STATUS "${root}: owner root, group of \"plexa\" (gid ${gid}), mode 1775")
