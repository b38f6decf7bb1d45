# Which folders each library may see, kept by the build.
#
# Include directories alone cannot keep a folder out of sight: a quoted include is looked up in
# the including file's own folder first, so a file of core/ that writes "../host_api/suites.h"
# would find the host's declarations beside it in the source tree whatever the include
# directories say. So a walled library is compiled through a tree of its own,
# <build>/walls/<name>, made at configure time: a real folder for each folder it may see, holding
# a link to each of that folder's files and nothing else. Its sources are compiled by their path
# in that tree and its only include directory is the tree's root. A compiler takes a file's
# folder from the path it opened, not from where a link points, so every lookup (relative to the
# file, or from the root) stays inside the tree: "host_api/suites.h" and "../host_api/suites.h"
# alike name files that are not there, and the build fails. Each walled header is also compiled
# on its own there, so a header that no source of its library includes is held to the same rule.
#
# What this cannot stop is a path that leaves the tree altogether (an absolute one, or enough
# "../" to climb above the build folder): such a spelling names a place on the disk, not a
# header of the project, and no include setting can refuse it.
#
# The trees are made again at every configure; a file added to a walled folder makes the build
# configure again (the globs below are CONFIGURE_DEPENDS), so the tree always mirrors the folders.
# The links are symbolic: the project builds on Linux (the Windows plug-in is cross-built).

set(MST_WALLS_DIR ${CMAKE_BINARY_DIR}/walls)

# Makes <build>/walls/<tree> with links to every file of the given folders.
function(mst_stage_tree tree)
    set(root ${MST_WALLS_DIR}/${tree})
    file(REMOVE_RECURSE ${root})
    foreach(folder ${ARGN})
        file(GLOB files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
             ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
        file(MAKE_DIRECTORY ${root}/${folder})
        foreach(f ${files})
            file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${f} ${root}/${f} SYMBOLIC)
        endforeach()
    endforeach()
endfunction()

# A static library of the .cpp files of folder `own`, compiled through a tree that holds `own`
# and the folders listed after SEES. Its users get the same tree as their include directory, so
# what they reach through it is what it may see. With HEADERS, each header of `own` is also
# compiled on its own in the tree.
function(mst_walled_library name own)
    cmake_parse_arguments(PARSE_ARGV 2 arg "HEADERS" "" "SEES")
    mst_stage_tree(${name} ${own} ${arg_SEES})
    set(root ${MST_WALLS_DIR}/${name})
    file(GLOB sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${own}/*.cpp)
    list(TRANSFORM sources PREPEND ${root}/)
    if(arg_HEADERS)
        file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
             ${CMAKE_SOURCE_DIR}/${own}/*.h)
        set(checks ${MST_WALLS_DIR}/${name}-headers)
        file(REMOVE_RECURSE ${checks})
        foreach(h ${headers})
            string(REPLACE "/" "__" stem ${h})
            file(WRITE ${checks}/${stem}.cpp "#include \"${h}\"\n")
            list(APPEND sources ${checks}/${stem}.cpp)
        endforeach()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${root})
    mst_set_options(${name})
endfunction()

# The proof, run by ctest: files put into a walled tree that include what that library may not
# see, each spelled another way, must fail to build for want of the file; one per library that
# includes only what it may see must build, so a failure cannot come from the probe itself.
function(mst_add_wall_tests)
    set(probes
        # library  test name                                include (- for the allowed probe)
        mst_core   CoreCannotIncludeHostApi                 "host_api/suites.h"
        mst_core   CoreCannotIncludeHostApiFromParent       "../host_api/suites.h"
        mst_core   CoreCannotIncludeHostSide                "host/entry_point.h"
        mst_core   CoreCannotIncludeHostSideFromParent      "../host/entry_point.h"
        mst_core   CoreCannotIncludeStandinHost             "standin_host/standin_host.h"
        mst_core   CoreCannotIncludeStandinHostFromParent   "../standin_host/standin_host.h"
        mst_pixel  PixelCannotIncludeCore                   "core/render_frame.h"
        mst_pixel  PixelCannotIncludeHostApiFromParent      "../host_api/effect_api.h"
        mst_core   CoreBuildsWithWhatItMaySee               -
        mst_pixel  PixelBuildsWithWhatItMaySee              -)
    set(index 0)
    while(probes)
        list(POP_FRONT probes library test spelling)
        set(root ${MST_WALLS_DIR}/${library})
        string(REGEX REPLACE "^mst_" "" own ${library})
        set(probe ${root}/${own}/wall_probe_${index}.cpp)
        if(spelling STREQUAL "-")
            if(own STREQUAL "core")
                file(WRITE ${probe} "#include \"core/render_frame.h\"\n#include \"../pixel/pixel_types.h\"\n"
                                    "int wallProbe() { return mst::ERR_NONE; }\n")
            else()
                file(WRITE ${probe} "#include \"pixel/pixel_types.h\"\n#include \"../pixel/blend_operators.h\"\n"
                                    "int wallProbe() { return mst::pixelSize(mst::PixelDepth::Depth8); }\n")
            endif()
        else()
            file(WRITE ${probe} "#include \"${spelling}\"\nint wallProbe() { return 0; }\n")
        endif()
        add_library(mst_wall_probe_${index} OBJECT EXCLUDE_FROM_ALL ${probe})
        target_include_directories(mst_wall_probe_${index} PRIVATE ${root})
        mst_set_options(mst_wall_probe_${index})
        add_test(NAME Wall.${test}
                 COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target mst_wall_probe_${index})
        # Built one at a time: each runs make in the same build tree.
        set_tests_properties(Wall.${test} PROPERTIES RESOURCE_LOCK build_tree)
        if(NOT spelling STREQUAL "-")
            # Passes only when the build stops because the header cannot be found.
            set_tests_properties(Wall.${test} PROPERTIES
                PASS_REGULAR_EXPRESSION "No such file or directory|file not found")
        endif()
        math(EXPR index "${index} + 1")
    endwhile()
endfunction()
