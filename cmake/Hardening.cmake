# The hardening that Debian builds its own programs with (dpkg-buildflags with hardening=+all):
# the C library's checked versions of its copying and formatting calls where the compiler
# optimises, and read-only relocations with every symbol bound at start. Sanitizer builds keep the
# plain calls, which the sanitizers intercept themselves.
if(NOT TELLMARK_SANITIZE)
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro,-z,now)
