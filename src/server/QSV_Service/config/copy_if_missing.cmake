# Copies a default configuration file into the runtime tree only when the
# runtime tree has none: the service rewrites its copy while it runs.
if(NOT EXISTS "${DST}")
  file(COPY_FILE "${SRC}" "${DST}")
endif()
