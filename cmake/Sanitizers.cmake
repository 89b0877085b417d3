# TELLMARK_SANITIZE=address,undefined  or  TELLMARK_SANITIZE=thread
if(TELLMARK_SANITIZE)
    string(REPLACE "," ";" _san_list "${TELLMARK_SANITIZE}")
    set(_san_flags "-fsanitize=${TELLMARK_SANITIZE}" -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_compile_options(${_san_flags})
    add_link_options(${_san_flags})
endif()
