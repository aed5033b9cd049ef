# Warnings for every target the project builds, set once for the whole tree so that a new
# target cannot miss them. Headers of imported libraries are system headers and stay quiet.
option(VIDLARK_WERROR "Treat compiler warnings as errors" OFF)

set(vidlark_common_warnings -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${vidlark_common_warnings};-Wnon-virtual-dtor>"
                    "$<$<COMPILE_LANGUAGE:C>:${vidlark_common_warnings}>")
if(VIDLARK_WERROR)
  add_compile_options(-Werror)
endif()
