# The fuzz build: every library of the core instrumented for libFuzzer with AddressSanitizer
# and UndefinedBehaviorSanitizer, in a build folder of its own (scripts/fuzz makes it).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VIDLARK_FUZZ needs clang (scripts/fuzz picks it)")
endif()
# libstdc++ 12 declares std::expected only when __cpp_concepts announces C++20's final
# value, which clang does from version 19 on; clang 16 already implements what the header
# needs (conditionally trivial special members, P0848). Remove when clang 19 is at hand.
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "VIDLARK_FUZZ needs clang 16 or later for std::expected")
elseif(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  add_compile_options(-U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined)
endif()
# libstdc++'s assertions too: an empty optional read is no memory fault for ASan to see.
add_compile_definitions(_GLIBCXX_ASSERTIONS)
add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
