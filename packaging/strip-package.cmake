# Run by CPack on its staging tree, before the package is built: strips the
# program as dh_strip does, sections that nothing at run time reads included.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/tombolix")
if(NOT programs)
  message(FATAL_ERROR "strip-package: no program in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program ${programs})
  execute_process(
    COMMAND strip --remove-section=.comment --remove-section=.note --strip-unneeded ${program}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip-package: strip failed on ${program}")
  endif()
endforeach()
