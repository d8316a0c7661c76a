# The master and the network service keep their settings in one "config.ini"
# beside the programs, each in sections of its own. Makes the file from the
# master's default when it is missing, then appends the network service's
# default sections when the file has no [KANDOR] section yet. Existing
# settings are never changed.
if(NOT EXISTS "${DST}" AND EXISTS "${MASTER_SRC}")
  file(COPY_FILE "${MASTER_SRC}" "${DST}")
endif()
set(have "")
if(EXISTS "${DST}")
  file(READ "${DST}" have)
endif()
string(TOUPPER "${have}" upper)
string(FIND "${upper}" "[KANDOR]" at)
if(at EQUAL -1)
  file(READ "${SRC}" ours)
  if(NOT have STREQUAL "" AND NOT have MATCHES "\n$")
    file(APPEND "${DST}" "\n")
  endif()
  file(APPEND "${DST}" "\n${ours}")
endif()
