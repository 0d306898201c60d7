# The compile and link flags every Penlark target takes, on one INTERFACE
# target: link penlark_flags PRIVATE to each library and program.
option(PENLARK_WERROR "Treat compiler warnings as errors (the test command turns it on)" OFF)
option(PENLARK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

add_library(penlark_flags INTERFACE)
target_compile_options(penlark_flags INTERFACE -Wall -Wextra)
if(PENLARK_WERROR)
    target_compile_options(penlark_flags INTERFACE -Werror)
endif()
if(PENLARK_SANITIZE)
    target_compile_options(penlark_flags INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(penlark_flags INTERFACE -fsanitize=address,undefined)
endif()
