# Install rules of the runtime tree. `cmake --install <build> --prefix <dir>`
# (`make install PREFIX=...`) lays out in <dir> what bin/ holds in the build:
# the programs, the shared libraries and the plug-in folders with their run
# paths set to $ORIGIN, the language files, skins and data files, and the
# default configuration files beside the executables. The simulators and the
# demo stay in the build, and so does what a run left in bin/ (databases,
# logs, locks, keys, the configuration a run changed).
#
# The default configuration files are installed only when the installed tree
# has none, so an upgrade keeps the settings and the database. Every
# deliverable that ships one calls plexa_install_default() beside the rule
# that copies it into bin/.
#
# The last step (PlexaInstallFinish.cmake) writes the remover's install
# record and, when root installs into the live system (no DESTDIR), runs each
# service's "-install": the account "plexa" is made when missing, the files
# the services write are handed to it, and the systemd units are written.

# Programs of bin/ that are no part of an installation.
set(PLEXA_INSTALL_SKIPPED_PROGRAMS plexa_demo orv_simulator q_series_simulator gb28181_lower_sim kandor_cube_sim)
# The service programs the last step registers, in this order, each with its
# install option.
set(PLEXA_INSTALL_SERVICES QSV_Service:-install QSV_VideoPreviewSrv:-install QSV_GB28181PlatformSrv:-install
  Kandor:-i)
# The installation's state folder (plexa::os::StateDir): what the services
# write lies there, the services' account's alone (mode 0700), so that no
# folder of a program, library or plug-in is the account's.
set(PLEXA_INSTALL_STATE_DIR var)
# The default configuration files that the services rewrite: installed into
# the state folder, not beside the programs.
set(PLEXA_INSTALL_STATE_DEFAULTS ServiceMgrConfig.xml SERVERCONFIG.xml PreviewConfig.xml config.ini)
# What the services make beside themselves in a build tree (and made beside
# the programs in an installation of an earlier layout): moved into the
# state folder by the install when found beside the programs.
set(PLEXA_INSTALL_STATE_MADE VResource ServiceMgrConfig.key snapshot.xml GB28181PlatformDevice.xml warn.sql
  event.sql userlog.sql RedundWalls REKUServer.INI TAMSISDK.ini TAMSISDK.log LEDPortOccupy.txt
  HulvanPinParam.xml HulvanHttpHead.txt ProcessorCode dmp)
# What a run leaves in bin/ (relative to it), never installed.
set(PLEXA_INSTALL_RUN_STATE ${PLEXA_INSTALL_STATE_DIR} ${PLEXA_INSTALL_STATE_MADE} logs install_record.dat)

# plexa_install_default(<source file> <path in the runtime tree> [SCRIPT <cmake script>])
# Installs a default configuration file when the installed tree has none.
# With SCRIPT the script makes the file instead (called with SRC and DST).
# A file the services rewrite (PLEXA_INSTALL_STATE_DEFAULTS) goes into the
# state folder; when an installation of the earlier layout kept it beside the
# programs, that file is moved there first, so its settings stay.
function(plexa_install_default src dst)
  cmake_parse_arguments(D "" "SCRIPT" "ARGS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY PLEXA_INSTALL_DEFAULTS "${dst}")
  set(code "set(top \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")\nset(dst \"\${top}/${dst}\")\n")
  if(dst IN_LIST PLEXA_INSTALL_STATE_DEFAULTS)
    set(state "\${top}/${PLEXA_INSTALL_STATE_DIR}")
    string(APPEND code "
      if(NOT EXISTS \"${state}\" AND NOT IS_SYMLINK \"${state}\")
        file(MAKE_DIRECTORY \"${state}\")
        file(CHMOD \"${state}\" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
      endif()
      if(IS_SYMLINK \"${state}\" OR NOT IS_DIRECTORY \"${state}\")
        message(FATAL_ERROR \"${state} is not a folder\")
      endif()
      # Root takes the folder while it writes there (the last step gives it
      # back): the account can then swap no name for a link meanwhile.
      execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(uid STREQUAL \"0\" AND \"\$ENV{DESTDIR}\" STREQUAL \"\")
        execute_process(COMMAND chown -h 0:0 \"${state}\")
        file(CHMOD \"${state}\" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
      endif()
      set(dst \"${state}/${dst}\")
      if(IS_SYMLINK \"\${dst}\")
        message(FATAL_ERROR \"\${dst} is a link: nothing is installed through it\")
      endif()
      if(NOT EXISTS \"\${dst}\" AND EXISTS \"\${top}/${dst}\" AND NOT IS_SYMLINK \"\${top}/${dst}\"
         AND NOT IS_DIRECTORY \"\${top}/${dst}\")
        file(RENAME \"\${top}/${dst}\" \"\${dst}\")
        message(STATUS \"Moved: \${top}/${dst} to \${dst}\")
      endif()
")
  endif()
  if(D_SCRIPT)
    set(args "")
    foreach(a IN LISTS D_ARGS)
      string(APPEND args " \"-D${a}\"")
    endforeach()
    string(APPEND code "execute_process(COMMAND \"${CMAKE_COMMAND}\" \"-DSRC=${src}\"
        \"-DDST=\${dst}\" ${args} -P \"${D_SCRIPT}\" RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR \"cannot make ${dst}\")
      endif()")
  else()
    string(APPEND code "if(NOT EXISTS \"\${dst}\")
        get_filename_component(dir \"\${dst}\" DIRECTORY)
        file(MAKE_DIRECTORY \"\${dir}\")
        file(COPY_FILE \"${src}\" \"\${dst}\")
        file(CHMOD \"\${dst}\" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
        message(STATUS \"Installing: \${dst}\")
      else()
        message(STATUS \"Kept: \${dst}\")
      endif()")
  endif()
  install(CODE "${code}")
endfunction()

function(_plexa_directory_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _plexa_directory_targets("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(_plexa_regex_escape text out)
  string(REGEX REPLACE "([][+.*()^$?|\\\\{}])" "\\\\\\1" escaped "${text}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

# Called once at the end of the top-level CMakeLists.txt, when every target
# is known.
function(plexa_install_runtime)
  _plexa_directory_targets("${PROJECT_SOURCE_DIR}" targets)
  set(programs "")
  set(installed "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(test ${t} PLEXA_TEST)
    if(test)
      continue()
    endif()
    if(type STREQUAL "UTILITY")
      # Steps that put data into bin/ (schema, protocol descriptions,
      # artwork): the install test needs them built too.
      get_target_property(dir ${t} SOURCE_DIR)
      if(NOT dir MATCHES "/(tests|bench|fuzz|soak)(/|$)")
        list(APPEND installed ${t})
      endif()
      continue()
    elseif(type STREQUAL "EXECUTABLE")
      get_target_property(out ${t} RUNTIME_OUTPUT_DIRECTORY)
    elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      get_target_property(out ${t} LIBRARY_OUTPUT_DIRECTORY)
    else()
      continue()
    endif()
    if(NOT out)
      continue()
    endif()
    if(out STREQUAL PLEXA_RUNTIME_DIR)
      set(rel ".")
    elseif(out MATCHES "^${PLEXA_RUNTIME_DIR}/(.+)$")
      set(rel "${CMAKE_MATCH_1}")
    else()
      continue() # a build tool or a test's helper
    endif()
    if(type STREQUAL "EXECUTABLE")
      list(APPEND programs ${t})
      get_target_property(name ${t} OUTPUT_NAME)
      if(NOT name)
        set(name ${t})
      endif()
      list(APPEND programs ${name})
    endif()
    if(t IN_LIST PLEXA_INSTALL_SKIPPED_PROGRAMS)
      continue()
    endif()
    # A target may name the build of itself that an installation gets.
    get_target_property(shipped ${t} PLEXA_INSTALLED_AS)
    if(shipped)
      set(t ${shipped})
    endif()
    install(TARGETS ${t} RUNTIME DESTINATION "${rel}" LIBRARY DESTINATION "${rel}")
    list(APPEND installed ${t})
  endforeach()
  # The test of the installed tree installs what these build.
  get_property(install_test GLOBAL PROPERTY PLEXA_INSTALL_TEST)
  if(install_test)
    add_dependencies(${install_test} ${installed})
  endif()

  # Everything else bin/ holds: data, skins, language files. Built programs
  # and libraries came above; defaults came from their sources.
  get_property(defaults GLOBAL PROPERTY PLEXA_INSTALL_DEFAULTS)
  list(REMOVE_DUPLICATES programs)
  _plexa_regex_escape("${PLEXA_RUNTIME_DIR}" root)
  set(top ${programs} ${PLEXA_INSTALL_RUN_STATE} ${defaults})
  set(alternatives "")
  foreach(name IN LISTS top)
    _plexa_regex_escape("${name}" e)
    list(APPEND alternatives "${e}")
  endforeach()
  list(JOIN alternatives "|" alternatives)
  install(DIRECTORY "${PLEXA_RUNTIME_DIR}/" DESTINATION "."
    DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
    REGEX "^${root}/(${alternatives})(/.*)?$" EXCLUDE
    PATTERN "*.so" EXCLUDE
    PATTERN "*.lock" EXCLUDE
    PATTERN "*.log" EXCLUDE
    PATTERN "*.dmp" EXCLUDE
    PATTERN ".*" EXCLUDE)

  install(CODE "set(PLEXA_INSTALL_SERVICES \"${PLEXA_INSTALL_SERVICES}\")
    set(PLEXA_INSTALL_STATE_DIR \"${PLEXA_INSTALL_STATE_DIR}\")
    set(PLEXA_INSTALL_STATE_MADE \"${PLEXA_INSTALL_STATE_MADE}\")")
  install(SCRIPT "${PROJECT_SOURCE_DIR}/cmake/PlexaInstallFinish.cmake")
endfunction()
