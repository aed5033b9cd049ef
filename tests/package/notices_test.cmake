# The notices of what the packages ship (cmake/Notices.cmake), from a small page build with
# one package of each kind: licensed with its own file, development-only, without a licence
# file, nested under another, named by an expression.
#   cmake -DNOTICES_CMAKE=… -DWORK=<scratch folder> -P notices_test.cmake
cmake_minimum_required(VERSION 3.25)
function(expect_in file text)
  file(READ ${file} content)
  string(FIND "${content}" "${text}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "${file} lacks:\n${text}")
  endif()
endfunction()
# Runs the module in script mode; a failure to succeed is reported at once.
function(run_ok what)
  execute_process(COMMAND ${CMAKE_COMMAND} ${ARGN} -P ${NOTICES_CMAKE}
                  RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed: ${error}")
  endif()
endfunction()
# Runs it where it must fail with a message naming `name`.
function(run_fails what name)
  execute_process(COMMAND ${CMAKE_COMMAND} ${ARGN} -P ${NOTICES_CMAKE}
                  RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  if(result EQUAL 0 OR NOT error MATCHES "${name}")
    message(SEND_ERROR "${what}: expected a failure naming ${name}, got ${result}: ${error}")
  endif()
endfunction()

set(project_license ${CMAKE_CURRENT_LIST_DIR}/../../LICENSE)
set(copy ${WORK}/ui)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${copy}/package-lock.json [=[
{"name": "pages", "lockfileVersion": 3, "packages": {
  "": {"name": "pages", "dependencies": {"a": "1", "c": "1", "d": "1"}},
  "node_modules/a": {"version": "1.0.0", "license": "MIT"},
  "node_modules/b": {"version": "2.0.0", "license": "MIT", "dev": true},
  "node_modules/c": {"version": "3.0.0", "license": "ISC"},
  "node_modules/d": {"version": "4.0.0", "license": "BSD-3-Clause"},
  "node_modules/d/node_modules/e": {"version": "5.0.0", "license": "(MIT OR Apache-2.0)"}
}}
]=])
file(WRITE ${copy}/node_modules/a/package.json [=[{"name": "a", "version": "1.0.0", "license": "MIT"}]=])
file(WRITE ${copy}/node_modules/a/LICENSE "MIT License\n\nCopyright (c) 2020 Alice\n\nPermission is granted; the copyright notice stays.\n")
file(WRITE ${copy}/node_modules/b/package.json [=[{"name": "b", "version": "2.0.0", "license": "MIT"}]=])
file(WRITE ${copy}/node_modules/b/LICENSE "Copyright Bob\n")
file(WRITE ${copy}/node_modules/c/package.json [=[{"name": "c", "version": "3.0.0", "license": "ISC", "author": {"name": "Carol"}}]=])
file(WRITE ${copy}/node_modules/d/package.json [=[{"name": "d", "version": "4.0.0", "license": "BSD-3-Clause"}]=])
file(WRITE ${copy}/node_modules/d/LICENSE.md "Copyright 2019 Dan\nCopyright (C) 2021 Dora\n\nRedistribution ...\n")
file(WRITE ${copy}/node_modules/d/node_modules/e/package.json [=[{"name": "e", "version": "5.0.0", "license": "(MIT OR Apache-2.0)"}]=])
file(WRITE ${copy}/node_modules/d/node_modules/e/LICENSE "© 2022 Eve\nCopyright © 2022 Eve\n")

set(pages ${WORK}/licenses)
run_ok("collecting" -DMODE=pages -DCOPY=${copy} -DOUTPUT_DIR=${pages})
file(GLOB collected RELATIVE ${pages} ${pages}/*.txt)
list(SORT collected)
if(NOT collected STREQUAL "a.txt;c.txt;d+e.txt;d.txt")
  message(SEND_ERROR "collected ${collected}, not the production packages a, c, d and e")
endif()
expect_in(${pages}/a.txt "Component: a 1.0.0\nSource: the npm package a 1.0.0\nLicense: Expat\nCopyright: 2020 Alice\nFiles: ui/node_modules/a/*\n")
expect_in(${pages}/a.txt "\n\nMIT License\n\nCopyright (c) 2020 Alice\n\nPermission is granted; the copyright notice stays.\n")
# Without a licence file: the licence's text, under its author's name.
expect_in(${pages}/c.txt "License: ISC\nCopyright: Carol\n")
expect_in(${pages}/c.txt "\n\nCopyright Carol\n\nPermission to use, copy, modify")
expect_in(${pages}/d.txt "License: BSD-3-clause\nCopyright: 2019 Dan\n 2021 Dora\n")
expect_in(${pages}/d+e.txt "License: Expat or Apache-2.0\nCopyright: 2022 Eve\nFiles: ui/node_modules/d/node_modules/e/*\n")

set(notices ${WORK}/NOTICES.txt)
run_ok("the notices" -DMODE=notices -DOUTPUT=${notices} "-DCOMPONENTS=curl\;webview2-loader"
       -DPAGES_DIR=${pages} -DPROJECT_LICENSE=${project_license})
expect_in(${notices} "Vidlark\n\nMIT License\n\nCopyright (c) ")
expect_in(${notices} "\n\nlibcurl\n=======\n\nLicence: curl\n\nCOPYRIGHT AND PERMISSION NOTICE\n")
expect_in(${notices} "\n\nWebView2 loader (WebView2Loader.dll)\n====================================\n\nLicence: BSD-3-clause\n\nCopyright (C) Microsoft Corporation.")
expect_in(${notices} "\n\nd 4.0.0\n=======\n\nLicence: BSD-3-clause\n\nCopyright 2019 Dan\n")

set(dep5 ${WORK}/copyright)
run_ok("the copyright file" -DMODE=dep5 -DOUTPUT=${dep5} -DCOMPONENTS=nlohmann-json
       -DPAGES_DIR=${pages} -DPROJECT_LICENSE=${project_license})
expect_in(${dep5} "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\nUpstream-Name: Vidlark\n\nFiles: *\nCopyright: ")
expect_in(${dep5} "\nFiles: ui/node_modules/d/*\nCopyright: 2019 Dan\n 2021 Dora\nLicense: BSD-3-clause\nComment: d 4.0.0. A production dependency")
# One stand-alone paragraph per licence named, an empty line of its text as " .".
expect_in(${dep5} "\nLicense: Apache-2.0\n On Debian systems, the complete text of this licence is in\n /usr/share/common-licenses/Apache-2.0.\n")
expect_in(${dep5} "\nLicense: ISC\n Permission to use, copy, modify, and/or distribute this software for any\n")
expect_in(${dep5} "copyright notice and this permission notice appear in all copies.\n .\n THE SOFTWARE IS PROVIDED")
file(READ ${dep5} content)
string(REGEX MATCHALL "\nLicense: Expat\n " standalone "${content}")
list(LENGTH standalone standalone)
if(NOT standalone EQUAL 1)
  message(SEND_ERROR "the Expat text is there ${standalone} times, not once")
endif()

# What has no notice fails the build instead of shipping without one.
run_fails("an unknown component" nonesuch -DMODE=notices -DOUTPUT=${WORK}/x -DCOMPONENTS=nonesuch
          -DPAGES_DIR= -DPROJECT_LICENSE=${project_license})
file(WRITE ${copy}/node_modules/c/package.json [=[{"name": "c", "version": "3.0.0", "license": "WTFPL"}]=])
run_fails("a licence without a text" WTFPL -DMODE=pages -DCOPY=${copy} -DOUTPUT_DIR=${pages})
