# One interface target that every target of ours links, so warnings are the same everywhere.
add_library(markwell_warnings INTERFACE)
target_compile_options(markwell_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
    $<$<BOOL:${MARKWELL_WERROR}>:-Werror>)

# Sanitizers, when asked for, reach every target the same way.
include(${CMAKE_CURRENT_LIST_DIR}/Sanitizers.cmake)
target_link_libraries(markwell_warnings INTERFACE markwell_sanitize)
