# Fails when a source of core/model (tests aside) includes a project header from outside the
# ground floor. The state's records stand on the foundation and on the agent protocol, which the
# MCP helper shares and which stands on the foundation alone; every subsystem stands on them, so
# an include of a subsystem from here would run back up the house.
#   cmake -DROOT=<source dir> -P CheckModelIncludes.cmake

function(check_folder folder allowed)
  file(GLOB sources "${ROOT}/${folder}/*.hpp" "${ROOT}/${folder}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  foreach(source ${sources})
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" header "${line}")
      # A header of the project, however it is written; everything else is the system's.
      if(NOT line MATCHES "\"")
        set(project_header FALSE)
        foreach(candidate "${ROOT}/core/${header}" "${ROOT}/${header}")
          if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
            set(project_header TRUE)
          endif()
        endforeach()
        if(NOT project_header)
          continue()
        endif()
      endif()
      if(NOT header MATCHES "^(${allowed})/")
        file(RELATIVE_PATH name "${ROOT}" "${source}")
        list(APPEND offences "${name} includes ${header}")
      endif()
    endforeach()
  endforeach()
  set(offences ${offences} PARENT_SCOPE)
endfunction()

set(offences)
check_folder(core/model "foundation|model|agent_protocol")
set(model_offences ${offences})
set(offences)
check_folder(agent_protocol "foundation|agent_protocol")
list(APPEND model_offences ${offences})

if(model_offences)
  list(JOIN model_offences "\n  " listed)
  message(FATAL_ERROR "The model must stand on the foundation and the agent protocol alone:\n  ${listed}")
endif()
message(STATUS "core/model includes only the foundation and the agent protocol")
