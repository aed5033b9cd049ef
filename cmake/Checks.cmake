# The test build's run-time checks: libstdc++'s own assertions (an empty optional read, an
# index past the end) and UndefinedBehaviorSanitizer, each fault ending the program, so a
# test that reaches one fails instead of going on with a wrong value. scripts/test turns
# this on; a build for shipping leaves it off.
option(VIDLARK_CHECKED "Build with _GLIBCXX_ASSERTIONS and UndefinedBehaviorSanitizer" OFF)
if(VIDLARK_CHECKED)
  if(WIN32)
    message(FATAL_ERROR "VIDLARK_CHECKED is for the Linux test build")
  endif()
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  # Without the vptr check: the program's instrumented copies of libstdc++'s inline functions
  # also serve the calls of WebKit's JavaScript engine (ELF symbol interposition), whose
  # objects carry no type information the check can read, so it would flag them.
  add_compile_options(-fsanitize=undefined -fno-sanitize=vptr -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=undefined -fno-sanitize=vptr)
endif()
