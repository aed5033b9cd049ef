# Licence notices of what a package ships, from one place: LICENSE (the project's own) and
# packaging/licenses/, one file per third-party component, plus the page libraries' licences
# that the page build collects. A component file is a header of "Field: value" lines (a value
# goes on in lines that start with a space), a blank line, then the notice text as the
# component ships it:
#   Component  the name shown to a reader
#   Source     where the text was taken from
#   License    the licence's short name as Debian's copyright format spells it
#   Copyright  the holders
#   Files      (optional) what the component is, for the Debian copyright file
#   Comment    (optional) a remark for the Debian copyright file
# packaging/licenses/texts/<short name>.txt holds a licence's text without its holders, for
# the stand-alone licence paragraphs of the Debian copyright file.
#
# Included, it provides
#   vidlark_notices(TARGET <target> OUTPUT <file> COMPONENTS <name>... [PAGES])
#       a plain-text notices file (the project's licence, then each component's notice, then
#       with PAGES each page library's) for the Windows zip and installer
#   vidlark_debian_copyright(TARGET <target> OUTPUT <file> COMPONENTS <name>... [PAGES])
#       a machine-readable (DEP-5) copyright file for the Debian package
# where <name> is a file of packaging/licenses/ without ".txt" (curl, zlib, webview2-loader …)
# and PAGES needs the page build (cmake/Pages.cmake). Run with `cmake -P`, -DMODE=pages
# collects the page libraries' licences (-DCOPY=<the page build's copy of ui/> -DOUTPUT_DIR),
# and -DMODE=notices or -DMODE=dep5 writes the files above.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
set(vidlark_licenses_dir ${CMAKE_CURRENT_LIST_DIR}/../packaging/licenses)
cmake_path(NORMAL_PATH vidlark_licenses_dir)

# Reads a component file into <prefix>_component, _source, _license, _copyright (a list, one
# holder per entry), _files, _comment and _text.
function(vidlark_read_component file prefix)
  file(READ ${file} content)
  string(FIND "${content}" "\n\n" split)
  if(split EQUAL -1)
    message(FATAL_ERROR "${file}: no blank line after the header")
  endif()
  string(SUBSTRING "${content}" 0 ${split} header)
  math(EXPR body_start "${split} + 2")
  string(SUBSTRING "${content}" ${body_start} -1 text)
  foreach(field component source license copyright files comment)
    set(${field})
  endforeach()
  string(REPLACE ";" "\\;" header "${header}")
  string(REPLACE "\n" ";" lines "${header}")
  set(field)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z-]+): *(.*)$")
      string(TOLOWER "${CMAKE_MATCH_1}" field)
      set(${field} "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^ +(.*)$" AND field)
      list(APPEND ${field} "${CMAKE_MATCH_1}")
    else()
      message(FATAL_ERROR "${file}: cannot read the header line '${line}'")
    endif()
  endforeach()
  foreach(required component license copyright)
    if("${${required}}" STREQUAL "")
      message(FATAL_ERROR "${file}: the header has no ${required}")
    endif()
  endforeach()
  foreach(field component source license copyright files comment text)
    set(${prefix}_${field} "${${field}}" PARENT_SCOPE)
  endforeach()
endfunction()

# The component files for `names` (from packaging/licenses/) and, with `pages_dir`, every
# page library's.
function(vidlark_component_files names pages_dir out)
  set(files)
  foreach(name IN LISTS names)
    set(file ${vidlark_licenses_dir}/${name}.txt)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "No notice for the component '${name}': add ${file}")
    endif()
    list(APPEND files ${file})
  endforeach()
  if(pages_dir)
    file(GLOB page_files ${pages_dir}/*.txt)
    if(NOT page_files)
      message(FATAL_ERROR "No page library licences in ${pages_dir}")
    endif()
    list(SORT page_files)
    list(APPEND files ${page_files})
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# --- the page libraries -----------------------------------------------------------------

# An npm licence expression in the Debian copyright format's words: MIT is Expat there, the
# BSD names are spelled in lower case, OR and AND become "or" and "and".
function(vidlark_debian_license_name spdx out)
  string(REGEX REPLACE "[()]" "" name "${spdx}")
  string(REPLACE " OR " " or " name "${name}")
  string(REPLACE " AND " " and " name "${name}")
  string(REGEX REPLACE "(^| )MIT( |$)" "\\1Expat\\2" name "${name}")
  string(REGEX REPLACE "BSD-([0-9])-Clause" "BSD-\\1-clause" name "${name}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

# "Copyright (c) 2018-present, Someone" -> "2018-present, Someone".
function(vidlark_holder line out)
  string(STRIP "${line}" holder)
  string(REGEX REPLACE "^Copyright[ \t]+" "" holder "${holder}")
  string(REGEX REPLACE "^(\\([cC]\\)|©)[ \t]*" "" holder "${holder}")
  set(${out} "${holder}" PARENT_SCOPE)
endfunction()

# Writes one component file per production package of the page build (those npm does not
# mark as development-only) into `output_dir`, from the package's package.json and its
# LICENSE file. A package without a LICENSE file gets its licence's text from
# packaging/licenses/texts/ and its holder from its author field.
function(vidlark_collect_page_licenses copy output_dir)
  file(READ ${copy}/package-lock.json lock)
  string(JSON packages GET "${lock}" packages)
  string(JSON count LENGTH "${packages}")
  math(EXPR last "${count} - 1")
  file(REMOVE_RECURSE ${output_dir})
  file(MAKE_DIRECTORY ${output_dir})
  foreach(index RANGE ${last})
    string(JSON path MEMBER "${packages}" ${index})
    if(path STREQUAL "")
      continue()  # the page project itself
    endif()
    string(JSON entry GET "${packages}" "${path}")
    string(JSON dev ERROR_VARIABLE no_dev GET "${entry}" dev)
    string(JSON dev_optional ERROR_VARIABLE no_dev_optional GET "${entry}" devOptional)
    if((NOT no_dev AND dev) OR (NOT no_dev_optional AND dev_optional))
      continue()
    endif()
    set(folder ${copy}/${path})
    if(NOT EXISTS ${folder}/package.json)
      continue()  # an optional package for another system
    endif()
    file(READ ${folder}/package.json manifest)
    string(JSON name GET "${manifest}" name)
    string(JSON version GET "${manifest}" version)
    string(JSON spdx ERROR_VARIABLE no_license GET "${manifest}" license)
    if(no_license)
      message(FATAL_ERROR "The page library ${name} ${version} names no licence in its package.json")
    endif()
    vidlark_debian_license_name("${spdx}" license)

    file(GLOB license_files ${folder}/LICENSE* ${folder}/LICENCE* ${folder}/license*
         ${folder}/COPYING*)
    set(text)
    set(holders)
    if(license_files)
      list(SORT license_files)
      list(GET license_files 0 license_file)
      file(READ ${license_file} text)
      file(STRINGS ${license_file} copyright_lines ENCODING UTF-8 REGEX "^[ \t]*Copyright[ \t]")
      foreach(line IN LISTS copyright_lines)
        vidlark_holder("${line}" holder)
        list(APPEND holders "${holder}")
      endforeach()
    elseif(EXISTS ${vidlark_licenses_dir}/texts/${license}.txt)
      file(READ ${vidlark_licenses_dir}/texts/${license}.txt text)
    else()
      message(FATAL_ERROR "The page library ${name} ${version} (${spdx}) ships no licence file, "
                          "and packaging/licenses/texts/ has no text for ${license}")
    endif()
    if(NOT holders)
      string(JSON author ERROR_VARIABLE no_author GET "${manifest}" author)
      if(NOT no_author AND author MATCHES "^{")
        string(JSON author GET "${author}" name)
      endif()
      if(no_author OR author STREQUAL "")
        set(author "the ${name} authors")
      endif()
      set(holders "${author}")
      string(PREPEND text "Copyright ${author}\n\n")
    endif()

    string(REGEX REPLACE "(^|/)node_modules/" "\\1" short "${path}")
    string(REPLACE "/" "+" file_name "${short}")
    list(JOIN holders "\n " copyright)
    file(WRITE ${output_dir}/${file_name}.txt
         "Component: ${name} ${version}\n"
         "Source: the npm package ${name} ${version}\n"
         "License: ${license}\n"
         "Copyright: ${copyright}\n"
         "Files: ui/${path}/*\n"
         "Comment: A production dependency of the pages that the executable embeds.\n"
         "\n"
         "${text}")
  endforeach()
endfunction()

# --- the two outputs ----------------------------------------------------------------------

function(vidlark_write_notices output project_license component_files)
  file(READ ${project_license} own)
  set(out "Vidlark\n\n${own}\nVidlark includes the following third-party software.\n")
  foreach(file IN LISTS component_files)
    vidlark_read_component(${file} c)
    string(REGEX REPLACE "." "=" rule "${c_component}")
    string(APPEND out "\n\n${c_component}\n${rule}\n\nLicence: ${c_license}\n\n${c_text}")
  endforeach()
  file(WRITE ${output} "${out}")
endfunction()

# Text as a field value of the Debian copyright format: each line indented by one space, an
# empty line as " .".
function(vidlark_dep5_text text out)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(value)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t\r]+$" "" line "${line}")
    if(line STREQUAL "")
      string(APPEND value "\n .")
    else()
      string(APPEND value "\n ${line}")
    endif()
  endforeach()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(vidlark_write_dep5 output project_license component_files)
  file(STRINGS ${project_license} own_holder ENCODING UTF-8 REGEX "^Copyright")
  vidlark_holder("${own_holder}" own_holder)
  set(out "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
          "Upstream-Name: Vidlark\n\n"
          "Files: *\nCopyright: ${own_holder}\nLicense: Expat\n")
  list(JOIN out "" out)
  set(licenses Expat)
  foreach(file IN LISTS component_files)
    vidlark_read_component(${file} c)
    if(c_files STREQUAL "")
      message(FATAL_ERROR "${file}: a component of the Debian package needs a Files field")
    endif()
    list(JOIN c_copyright "\n " holders)
    string(APPEND out "\nFiles: ${c_files}\nCopyright: ${holders}\nLicense: ${c_license}\n")
    if(c_comment)
      string(APPEND out "Comment: ${c_component}. ${c_comment}\n")
    else()
      string(APPEND out "Comment: ${c_component}.\n")
    endif()
    string(REPLACE " or " ";" names "${c_license}")
    string(REPLACE " and " ";" names "${names}")
    list(APPEND licenses ${names})
  endforeach()
  list(REMOVE_DUPLICATES licenses)
  list(SORT licenses)
  foreach(name IN LISTS licenses)
    if(EXISTS ${vidlark_licenses_dir}/texts/${name}.txt)
      file(READ ${vidlark_licenses_dir}/texts/${name}.txt text)
    elseif(EXISTS /usr/share/common-licenses/${name})
      set(text "On Debian systems, the complete text of this licence is in\n/usr/share/common-licenses/${name}.")
    else()
      message(FATAL_ERROR "No text for the licence ${name}: add packaging/licenses/texts/${name}.txt")
    endif()
    vidlark_dep5_text("${text}" value)
    string(APPEND out "\nLicense: ${name}${value}\n")
  endforeach()
  file(WRITE ${output} "${out}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(MODE STREQUAL "pages")
      vidlark_collect_page_licenses(${COPY} ${OUTPUT_DIR})
    elseif(MODE STREQUAL "notices" OR MODE STREQUAL "dep5")
      vidlark_component_files("${COMPONENTS}" "${PAGES_DIR}" files)
      if(MODE STREQUAL "notices")
        vidlark_write_notices(${OUTPUT} ${PROJECT_LICENSE} "${files}")
      else()
        vidlark_write_dep5(${OUTPUT} ${PROJECT_LICENSE} "${files}")
      endif()
    else()
      message(FATAL_ERROR "Notices.cmake: MODE is pages, notices or dep5")
    endif()
  endif()
  return()
endif()
include_guard(GLOBAL)

# What the Windows application carries: the WebView2 loader beside it, and linked into it
# libcurl, libarchive with liblzma and zlib, RE2, the JSON library and the MinGW-w64 and GCC
# runtimes (OpenSSL only serves the tests' local servers there). With PAGES, its notices.
set(VIDLARK_WINDOWS_NOTICE_COMPONENTS webview2-loader curl libarchive xz zlib re2 nlohmann-json
    mingw-w64-runtime gcc-runtime)

function(vidlark_add_notices_target mode)
  cmake_parse_arguments(NOTICES "PAGES" "TARGET;OUTPUT" "COMPONENTS" ${ARGN})
  if(NOT NOTICES_TARGET OR NOT NOTICES_OUTPUT)
    message(FATAL_ERROR "vidlark_notices and vidlark_debian_copyright need TARGET and OUTPUT")
  endif()
  set(depends ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  foreach(name IN LISTS NOTICES_COMPONENTS)
    list(APPEND depends ${vidlark_licenses_dir}/${name}.txt)
  endforeach()
  file(GLOB texts ${vidlark_licenses_dir}/texts/*.txt)
  list(APPEND depends ${texts})
  set(pages_dir "")
  if(NOTICES_PAGES)
    if(NOT VIDLARK_UI_LICENSES_STAMP)
      message(FATAL_ERROR "${NOTICES_TARGET}: PAGES needs the page build (cmake/Pages.cmake)")
    endif()
    set(pages_dir ${VIDLARK_UI_LICENSES_DIR})
    list(APPEND depends ${VIDLARK_UI_LICENSES_STAMP})
  endif()
  # One argument holding the list: VERBATIM quotes its semicolons for the shell, and the
  # script reads them as the list's separators. (Escaping them would hand it one name.)
  add_custom_command(
    OUTPUT ${NOTICES_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DOUTPUT=${NOTICES_OUTPUT}
            "-DCOMPONENTS=${NOTICES_COMPONENTS}"
            -DPAGES_DIR=${pages_dir} -DPROJECT_LICENSE=${PROJECT_SOURCE_DIR}/LICENSE
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    DEPENDS ${depends}
    COMMENT "Writing ${NOTICES_OUTPUT}"
    VERBATIM)
  add_custom_target(${NOTICES_TARGET} ALL DEPENDS ${NOTICES_OUTPUT})
endfunction()

function(vidlark_notices)
  vidlark_add_notices_target(notices ${ARGN})
endfunction()

function(vidlark_debian_copyright)
  vidlark_add_notices_target(dep5 ${ARGN})
endfunction()
