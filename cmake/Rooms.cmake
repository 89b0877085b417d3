# tellmark_room(TARGET DIR [LINKS targets...]): one room of the house, a static library of the
# sources in DIR. Its headers are included as "<room>/X.h" (room: DIR's last folder name) and are
# visible only to the room itself and to the targets that link it: the room's include folder in
# the build tree holds a link to DIR alone. A room links only the rooms below it, so an include
# that runs up does not compile.
function(tellmark_room target dir)
    cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
    get_filename_component(room ${dir} NAME)
    set(include_root ${CMAKE_BINARY_DIR}/rooms/${target})
    file(MAKE_DIRECTORY ${include_root})
    file(CREATE_LINK ${dir} ${include_root}/${room} SYMBOLIC)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${include_root})
    target_link_libraries(${target} PUBLIC Threads::Threads ${ARG_LINKS})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()
