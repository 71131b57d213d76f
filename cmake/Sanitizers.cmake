# Builds every target with the sanitizers named in MARKWELL_SANITIZE, for example
# -DMARKWELL_SANITIZE=address,undefined. Undefined behaviour stops the program instead of
# printing a line and going on, so a test that triggers it fails.
# MARKWELL_FUZZER instruments the code for libFuzzer's coverage as well (clang only);
# tools/fuzz.sh sets it.
set(MARKWELL_SANITIZE "" CACHE STRING "Sanitizers to build with, as for -fsanitize= (empty: none)")
option(MARKWELL_FUZZER "Instrument for libFuzzer and link the fuzz targets with it (clang only)" OFF)

add_library(markwell_sanitize INTERFACE)
if(MARKWELL_SANITIZE)
    target_compile_options(markwell_sanitize INTERFACE
        -fsanitize=${MARKWELL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(markwell_sanitize INTERFACE -fsanitize=${MARKWELL_SANITIZE})
endif()
if(MARKWELL_FUZZER)
    target_compile_options(markwell_sanitize INTERFACE -fsanitize=fuzzer-no-link)
endif()
