# ravonde_target(target): the options every target of the project gets: warnings (third-party
# headers come in as system includes) and, in a sanitizer build, ASan and UBSan. Only the
# project's own targets are instrumented; Qt and the other libraries are used as installed.
function(ravonde_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  if(RAVONDE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(RAVONDE_SANITIZE)
    set(flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_compile_options(${target} PRIVATE ${flags})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # GCC's flow analysis sees through the instrumentation badly: inside the standard library's
      # regex it warns of values it cannot prove set. The optimised build keeps the warning.
      target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
  endif()
endfunction()

if(RAVONDE_FUZZ)
  # The fuzzers' coverage has to reach into the core they call, not stop at the targets.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
