# Warning and sanitizer flags shared by every target of the tree.
add_library(tavix_flags INTERFACE)
target_compile_options(tavix_flags INTERFACE -Wall -Wextra)
# g++ 12 pairs Asio's awaitable frame delete with the wrong new in some
# coroutines and warns although frames are allocated and freed by Asio alike.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tavix_flags INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-mismatched-new-delete>)
endif()
if(TAVIX_WERROR)
  target_compile_options(tavix_flags INTERFACE -Werror)
endif()
if(TAVIX_SANITIZE)
  target_compile_options(tavix_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tavix_flags INTERFACE -fsanitize=address,undefined)
endif()
