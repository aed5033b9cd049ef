# The two ways the Windows application ships, both made from one folder of the shipped files
# (<build>/package/stage): the portable zip and the per-user installer
# (packaging/windows/vidlark.nsi, built with Debian's makensis).
#
# vidlark_windows_packages(PROGRAM target LIBRARIES dll... NOTICES file [ICON ico])
#   The program is shipped stripped as vidlark.exe, the libraries beside it under their own
#   names, and the notices file under its own name. Sets, for the tests, the global properties
#   VIDLARK_WINDOWS_ZIP, VIDLARK_WINDOWS_INSTALLER, VIDLARK_WINDOWS_STAGE and
#   VIDLARK_WINDOWS_NOTICES (the notices file's name in the packages) and VIDLARK_WINDOWS_ICON.
find_program(VIDLARK_MAKENSIS makensis)

function(vidlark_windows_packages)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PROGRAM;NOTICES;ICON" "LIBRARIES")
  if(NOT VIDLARK_MAKENSIS)
    message(WARNING "Windows packages left out: makensis (Debian's nsis) is not installed")
    return()
  endif()
  set(folder ${CMAKE_BINARY_DIR}/package)
  set(stage ${folder}/stage)
  set(base vidlark-${PROJECT_VERSION}-windows-x64)
  set(zip ${folder}/${base}.zip)
  # Not "…setup.exe": Windows loads compatibility shims into programs named so.
  set(installer ${folder}/${base}-installer.exe)
  set(nsi ${PROJECT_SOURCE_DIR}/packaging/windows/vidlark.nsi)

  cmake_path(GET arg_NOTICES FILENAME notices)
  set(shipped vidlark.exe)
  set(copy_libraries)
  foreach(library ${arg_LIBRARIES})
    cmake_path(GET library FILENAME name)
    list(APPEND shipped ${name})
    list(APPEND copy_libraries COMMAND ${CMAKE_COMMAND} -E copy ${library} ${stage}/${name})
  endforeach()
  list(APPEND shipped ${notices})

  set(nsis_defines -DVERSION=${PROJECT_VERSION} -DSTAGE=${stage} -DNOTICES=${notices}
                   -DOUTFILE=${installer})
  if(arg_ICON)
    list(APPEND nsis_defines -DICON=${arg_ICON})
  endif()

  add_custom_command(
    OUTPUT ${zip} ${installer}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_STRIP} -o ${stage}/vidlark.exe $<TARGET_FILE:${arg_PROGRAM}>
    ${copy_libraries}
    COMMAND ${CMAKE_COMMAND} -E copy ${arg_NOTICES} ${stage}/${notices}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${zip}
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip --
            ${shipped}
    # -WX: a warning of makensis fails the build.
    COMMAND ${VIDLARK_MAKENSIS} -WX -V2 -INPUTCHARSET UTF8 ${nsis_defines} ${nsi}
    # The icon is made with the program (for its resources), so the program stands for it.
    DEPENDS ${arg_PROGRAM} ${arg_LIBRARIES} ${arg_NOTICES} ${nsi}
            ${PROJECT_SOURCE_DIR}/packaging/windows/webview2.nsh
    COMMENT "Packing ${base}.zip and ${base}-installer.exe"
    VERBATIM)
  add_custom_target(vidlark_windows_packages ALL DEPENDS ${zip} ${installer})

  set_property(GLOBAL PROPERTY VIDLARK_WINDOWS_ZIP ${zip})
  set_property(GLOBAL PROPERTY VIDLARK_WINDOWS_INSTALLER ${installer})
  set_property(GLOBAL PROPERTY VIDLARK_WINDOWS_STAGE ${stage})
  set_property(GLOBAL PROPERTY VIDLARK_WINDOWS_NOTICES ${notices})
  set_property(GLOBAL PROPERTY VIDLARK_WINDOWS_ICON ${arg_ICON})
endfunction()
