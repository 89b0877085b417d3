# TELLMARK_SANITIZE=address,undefined  or  TELLMARK_SANITIZE=thread
if(TELLMARK_SANITIZE)
    string(REPLACE "," ";" _san_list "${TELLMARK_SANITIZE}")
    set(_san_flags "-fsanitize=${TELLMARK_SANITIZE}" -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_compile_options(${_san_flags})
    add_link_options(${_san_flags})
endif()
# GCC warns that ThreadSanitizer does not model std::atomic_thread_fence, which Asio's handler
# invocation uses; the fences only add to the ordering of locks that ThreadSanitizer does see.
if(TELLMARK_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-tsan)
endif()
