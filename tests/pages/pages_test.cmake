# Which Node.js the page build accepts, and how the build folder's copy of ui/ follows the
# sources. Run with -DPAGES_CMAKE=<cmake/Pages.cmake> -DWORK=<scratch folder>.
cmake_minimum_required(VERSION 3.25)
include(${PAGES_CMAKE})

function(expect what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(SEND_ERROR "${what}: got '${actual}', want '${expected}'")
  endif()
endfunction()

# name | version | new enough
set(node_cases
    "Debian 12's Node|v18.20.4|FALSE"
    "just below the 20 floor|v20.18.3|FALSE"
    "the 20 floor|v20.19.0|TRUE"
    "later on line 20|v20.20.2|TRUE"
    "line 21 between the floors|v21.7.3|FALSE"
    "just below the 22 floor|v22.11.0|FALSE"
    "the 22 floor|v22.12.0|TRUE"
    "a line after every floor|v24.23.0|TRUE"
    "no version at all||FALSE"
    "not a version|node: not found|FALSE")
foreach(row IN LISTS node_cases)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 version)
  list(GET row 2 expected)
  vidlark_node_new_enough("${version}" ok)
  expect("${name}" "${ok}" "${expected}")
endforeach()

set(source ${WORK}/source)
set(copy ${WORK}/copy)
set(state ${WORK}/state)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${state})
file(WRITE ${source}/package.json "{}")
file(WRITE ${source}/index.html "<main></main>")
file(WRITE ${source}/src/app.ts "export {}")
file(WRITE ${source}/src/app.test.ts "test")
file(WRITE ${source}/node_modules/vite/index.js "installed in the sources")
file(WRITE ${source}/dist/index.html "built in the sources")

# Sets `<stamp>_touched` for both stamps: whether the sync changed their time.
macro(sync_and_watch_stamps)
  foreach(stamp sources packages)
    if(EXISTS ${state}/${stamp}.stamp)
      execute_process(COMMAND touch -d @1000000000 ${state}/${stamp}.stamp)
    endif()
  endforeach()
  vidlark_sync_pages(${source} ${copy} ${state})
  foreach(stamp sources packages)
    file(TIMESTAMP ${state}/${stamp}.stamp time "%s" UTC)
    if(time STREQUAL "1000000000")
      set(${stamp}_touched FALSE)
    else()
      set(${stamp}_touched TRUE)
    endif()
  endforeach()
endmacro()

sync_and_watch_stamps()
vidlark_page_sources(${copy} copied)
expect("first sync copies the sources, not their packages or output" "${copied}"
       "index.html;package.json;src/app.test.ts;src/app.ts")
expect("first sync: sources stamp" ${sources_touched} TRUE)
expect("first sync: packages stamp" ${packages_touched} TRUE)

file(WRITE ${copy}/node_modules/vite/index.js "installed in the copy")
file(WRITE ${copy}/tsconfig.tsbuildinfo "tool output")
sync_and_watch_stamps()
expect("unchanged sources: sources stamp" ${sources_touched} FALSE)
expect("unchanged sources: packages stamp" ${packages_touched} FALSE)

file(WRITE ${source}/src/app.test.ts "test, edited")
file(REMOVE ${source}/src/app.ts)
sync_and_watch_stamps()
file(READ ${copy}/src/app.test.ts edited)
expect("an edited test file reaches the copy" "${edited}" "test, edited")
if(EXISTS ${copy}/src/app.ts)
  message(SEND_ERROR "a removed source stays in the copy")
endif()
foreach(kept node_modules/vite/index.js tsconfig.tsbuildinfo)
  if(NOT EXISTS ${copy}/${kept})
    message(SEND_ERROR "the sync removed ${kept}, which the tools wrote into the copy")
  endif()
endforeach()
expect("edited sources: sources stamp" ${sources_touched} TRUE)
expect("edited sources: packages stamp" ${packages_touched} FALSE)

file(WRITE ${source}/package.json "{\"private\": true}")
sync_and_watch_stamps()
expect("edited package.json: packages stamp" ${packages_touched} TRUE)
