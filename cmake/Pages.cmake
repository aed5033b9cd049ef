# The pages: the Vite project in ui/, built in a copy inside the build folder so that `npm ci`
# never writes into the source tree and two build folders never share a node_modules.
#
# Included from the shell's CMakeLists, it provides
#   VIDLARK_UI_DIST    the folder the built pages land in
#   VIDLARK_UI_STAMP   a file that is newer whenever the built pages change
#   vidlark_add_page_test(NAME <test> SCRIPT <npm script> [ARGS ...])
# Run with `cmake -P`, it brings the copy up to date (-DSOURCE, -DCOPY, -DSTATE: see
# vidlark_sync_pages) or, given -DNODE_VERSION, prints new-enough or too-old for scripts/setup.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# cmake/NodeToolchain.txt: the Node.js versions the page build accepts and the one scripts/setup
# fetches; read here as vidlark_<key>.
set(node_toolchain_file ${CMAKE_CURRENT_LIST_DIR}/NodeToolchain.txt)
file(STRINGS ${node_toolchain_file} node_settings REGEX "^[a-z0-9_]+=")
foreach(setting IN LISTS node_settings)
  string(REGEX MATCH "^([^=]+)=(.*)$" _ "${setting}")
  set(vidlark_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
separate_arguments(vidlark_node_floors UNIX_COMMAND "${vidlark_node_floors}")

# A version is new enough when it is at or above its release line's floor, or on a line newer
# than every floor (so 21.x, between two floors, is not).
function(vidlark_node_new_enough version out)
  set(ok FALSE)
  if(version MATCHES "^v?(([0-9]+)\\.[0-9]+\\.[0-9]+)")
    set(plain ${CMAKE_MATCH_1})
    set(major ${CMAKE_MATCH_2})
    set(newest_line 0)
    foreach(floor IN LISTS vidlark_node_floors)
      string(REGEX MATCH "^[0-9]+" floor_major ${floor})
      set(newest_line ${floor_major})
      if(major EQUAL floor_major AND plain VERSION_GREATER_EQUAL floor)
        set(ok TRUE)
      endif()
    endforeach()
    if(major GREATER newest_line)
      set(ok TRUE)
    endif()
  endif()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

# Every file of ui/ that belongs to the page sources, relative to `root`: all but the installed
# packages and build output, which are never walked.
function(vidlark_page_sources root out)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  set(files)
  foreach(entry IN LISTS entries)
    if(entry STREQUAL "node_modules" OR entry STREQUAL "dist")
      continue()
    endif()
    if(IS_DIRECTORY ${root}/${entry})
      file(GLOB_RECURSE nested LIST_DIRECTORIES false RELATIVE ${root} ${root}/${entry}/*)
      list(APPEND files ${nested})
    else()
      list(APPEND files ${entry})
    endif()
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(vidlark_same_file a b out)
  set(same FALSE)
  if(EXISTS ${b})
    file(SIZE ${a} size_a)
    file(SIZE ${b} size_b)
    if(size_a EQUAL size_b)
      file(SHA256 ${a} hash_a)
      file(SHA256 ${b} hash_b)
      if(hash_a STREQUAL hash_b)
        set(same TRUE)
      endif()
    endif()
  endif()
  set(${out} ${same} PARENT_SCOPE)
endfunction()

function(vidlark_touch_if changed stamp)
  if(changed OR NOT EXISTS ${stamp})
    file(TOUCH ${stamp})
  endif()
endfunction()

# Makes `copy` hold the page sources of `source`: changed files are copied, files removed from
# the sources are removed from the copy. Only files an earlier sync copied are ever removed, so
# what the tools write into the copy (node_modules, caches, test output) stays. In `state` it
# keeps the list of synced files and touches sources.stamp when any file changed and
# packages.stamp when what `npm ci` reads changed; untouched stamps let the build skip work.
function(vidlark_sync_pages source copy state)
  vidlark_page_sources(${source} files)
  set(manifest ${state}/synced-files.txt)
  set(previous)
  if(EXISTS ${manifest})
    file(STRINGS ${manifest} previous)
  endif()
  set(package_files package.json package-lock.json .npmrc)
  set(sources_changed FALSE)
  set(packages_changed FALSE)
  foreach(relative IN LISTS files)
    vidlark_same_file(${source}/${relative} ${copy}/${relative} same)
    if(NOT same)
      get_filename_component(folder ${copy}/${relative} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(COPY_FILE ${source}/${relative} ${copy}/${relative})
      set(sources_changed TRUE)
      if(relative IN_LIST package_files)
        set(packages_changed TRUE)
      endif()
    endif()
  endforeach()
  foreach(relative IN LISTS previous)
    if(NOT relative IN_LIST files)
      file(REMOVE ${copy}/${relative})
      set(sources_changed TRUE)
      if(relative IN_LIST package_files)
        set(packages_changed TRUE)
      endif()
    endif()
  endforeach()
  if(sources_changed OR NOT EXISTS ${manifest})
    list(JOIN files "\n" lines)
    file(WRITE ${manifest} "${lines}\n")
  endif()
  vidlark_touch_if(${sources_changed} ${state}/sources.stamp)
  vidlark_touch_if(${packages_changed} ${state}/packages.stamp)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    if(DEFINED NODE_VERSION)
      vidlark_node_new_enough("${NODE_VERSION}" ok)
      if(ok)
        message(NOTICE "new-enough")
      else()
        message(NOTICE "too-old")
      endif()
    else()
      vidlark_sync_pages(${SOURCE} ${COPY} ${STATE})
    endif()
  endif()
  return()
endif()
include_guard(GLOBAL)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${node_toolchain_file})

# The folders that may hold node and npm, best first: the one named by VIDLARK_NODE_DIR alone,
# else the Node.js scripts/setup fetched, then the first node on PATH.
function(vidlark_node_candidates out)
  if(VIDLARK_NODE_DIR)
    set(${out} ${VIDLARK_NODE_DIR} PARENT_SCOPE)
    return()
  endif()
  if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(cache_home $ENV{XDG_CACHE_HOME})
  else()
    set(cache_home $ENV{HOME}/.cache)
  endif()
  set(candidates ${cache_home}/vidlark/node-${vidlark_node_version}/bin)
  find_program(path_node node NO_CACHE)
  if(path_node)
    get_filename_component(path_node_dir ${path_node} DIRECTORY)
    list(APPEND candidates ${path_node_dir})
  endif()
  set(${out} ${candidates} PARENT_SCOPE)
endfunction()

function(vidlark_choose_node out)
  vidlark_node_candidates(candidates)
  set(refused)
  foreach(dir IN LISTS candidates)
    if(NOT EXISTS ${dir}/node)
      continue()
    endif()
    execute_process(COMMAND ${dir}/node --version OUTPUT_VARIABLE version RESULT_VARIABLE failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    vidlark_node_new_enough("${version}" ok)
    if(failed OR NOT ok)
      list(APPEND refused "${dir}/node (${version})")
    elseif(NOT EXISTS ${dir}/npm)
      list(APPEND refused "${dir}/node (no npm beside it)")
    else()
      message(STATUS "Page build: Node.js ${version} in ${dir}")
      set(${out} ${dir} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  list(JOIN vidlark_node_floors "+ or " floors)
  list(JOIN refused ", " refused)
  if(NOT refused)
    set(refused "none")
  endif()
  message(FATAL_ERROR "The page build needs Node.js ${floors}+ (or a later release line) with npm "
                      "beside it; found: ${refused}. scripts/setup fetches Node.js "
                      "${vidlark_node_version} into a cache folder that the build then uses; "
                      "-DVIDLARK_NODE_DIR=<folder> names another.")
endfunction()

set(VIDLARK_NODE_DIR "" CACHE PATH "Folder holding the node and npm for the page build (empty: look for them)")
vidlark_choose_node(node_dir)

set(ui_source ${PROJECT_SOURCE_DIR}/ui)
set(ui_copy ${CMAKE_BINARY_DIR}/ui)
set(ui_state ${CMAKE_BINARY_DIR}/ui-state)
set(ui_npm_stamp ${ui_copy}/node_modules/.vidlark-npm-ci.stamp)
set(VIDLARK_UI_DIST ${CMAKE_BINARY_DIR}/ui-dist CACHE INTERNAL "")
set(VIDLARK_UI_STAMP ${ui_state}/pages-built.stamp CACHE INTERNAL "")
# The page tests register from other folders, which do not see this one's variables.
set(VIDLARK_PAGE_NODE_DIR ${node_dir} CACHE INTERNAL "")
set(VIDLARK_UI_COPY ${ui_copy} CACHE INTERNAL "")
file(MAKE_DIRECTORY ${ui_copy} ${ui_state})

# npm runs with the chosen node first on PATH: npm's own script and every tool it starts look
# node up there.
set(ui_npm ${CMAKE_COMMAND} -E env --modify PATH=path_list_prepend:${node_dir} VIDLARK_VERSION=${PROJECT_VERSION}
           ${node_dir}/npm)

# Runs on every build: cheap when nothing changed, and the copy is current before any page test.
add_custom_target(vidlark_pages_sync ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${ui_source} -DCOPY=${ui_copy} -DSTATE=${ui_state}
          -P ${CMAKE_CURRENT_LIST_FILE}
  BYPRODUCTS ${ui_state}/sources.stamp ${ui_state}/packages.stamp ${ui_state}/synced-files.txt
  COMMENT "Syncing the page sources into ${ui_copy}"
  VERBATIM)
add_custom_command(
  OUTPUT ${ui_npm_stamp}
  COMMAND ${ui_npm} ci --no-audit --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${ui_npm_stamp}
  DEPENDS ${ui_state}/packages.stamp vidlark_pages_sync
  WORKING_DIRECTORY ${ui_copy}
  COMMENT "Installing the page build's packages (npm ci)"
  VERBATIM)
add_custom_command(
  OUTPUT ${VIDLARK_UI_STAMP}
  COMMAND ${ui_npm} run --silent build -- --logLevel warn --outDir ${VIDLARK_UI_DIST} --emptyOutDir
  COMMAND ${CMAKE_COMMAND} -E touch ${VIDLARK_UI_STAMP}
  DEPENDS ${ui_npm_stamp} ${ui_state}/sources.stamp vidlark_pages_sync
  WORKING_DIRECTORY ${ui_copy}
  COMMENT "Building the pages (npm run build)"
  VERBATIM)
# The licences of the page libraries that the built pages bundle, gathered after every
# `npm ci` for the notices of the packages (cmake/Notices.cmake).
set(VIDLARK_UI_LICENSES_DIR ${CMAKE_BINARY_DIR}/ui-licenses CACHE INTERNAL "")
set(VIDLARK_UI_LICENSES_STAMP ${ui_state}/licenses.stamp CACHE INTERNAL "")
add_custom_command(
  OUTPUT ${VIDLARK_UI_LICENSES_STAMP}
  COMMAND ${CMAKE_COMMAND} -DMODE=pages -DCOPY=${ui_copy} -DOUTPUT_DIR=${VIDLARK_UI_LICENSES_DIR}
          -P ${CMAKE_CURRENT_LIST_DIR}/Notices.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${VIDLARK_UI_LICENSES_STAMP}
  DEPENDS ${ui_npm_stamp} ${CMAKE_CURRENT_LIST_DIR}/Notices.cmake
  COMMENT "Collecting the page libraries' licences"
  VERBATIM)
add_custom_target(vidlark_pages ALL DEPENDS ${VIDLARK_UI_STAMP} ${VIDLARK_UI_LICENSES_STAMP})

# vidlark_add_page_test(NAME <test> SCRIPT <npm script> [ARGS ...]): a test that runs
# `npm run <script> -- ARGS` in the build folder's copy of ui/, which the default build keeps
# current and installed. VIDLARK_UI_DIST names the built pages, also in the test's environment.
# Called from tests/, where vidlark_script_test gives it a home of its own.
function(vidlark_add_page_test)
  cmake_parse_arguments(PAGE_TEST "" "NAME;SCRIPT" "ARGS" ${ARGN})
  if(NOT PAGE_TEST_NAME OR NOT PAGE_TEST_SCRIPT)
    message(FATAL_ERROR "vidlark_add_page_test needs NAME and SCRIPT")
  endif()
  vidlark_script_test(NAME ${PAGE_TEST_NAME}
                      COMMAND ${VIDLARK_PAGE_NODE_DIR}/npm run --silent ${PAGE_TEST_SCRIPT} -- ${PAGE_TEST_ARGS}
                      WORKING_DIRECTORY ${VIDLARK_UI_COPY})
  set_property(TEST ${PAGE_TEST_NAME} APPEND PROPERTY ENVIRONMENT
               VIDLARK_UI_DIST=${VIDLARK_UI_DIST} VIDLARK_VERSION=${PROJECT_VERSION})
  set_tests_properties(${PAGE_TEST_NAME} PROPERTIES
    ENVIRONMENT_MODIFICATION "PATH=path_list_prepend:${VIDLARK_PAGE_NODE_DIR}")
endfunction()
