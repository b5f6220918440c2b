# Libraries and programs. Sources are picked up by folder, so adding a file
# needs no edit here; see CONTRIBUTING.md.

function(tessaro_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
                           -Woverloaded-virtual -Wimplicit-fallthrough)
    if(TESSARO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

function(tessaro_collect out)
    set(files)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.c)
        list(APPEND files ${found})
    endforeach()
    # The program entry is linked only into the program, never a library.
    list(FILTER files EXCLUDE REGEX "/game/Main\\.cpp$")
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# The layers, each a static library linking only the ones below it:
# platform -> engine -> game -> the program. tools/check-includes holds the
# same rule for includes, folder by folder.

# --- platform: the only code that includes SDL, OpenGL, OpenAL, FFmpeg,
# FreeType, libcurl or meshoptimizer headers.
tessaro_collect(PLATFORM_SOURCES platform)
add_library(platform STATIC ${PLATFORM_SOURCES})
target_include_directories(platform PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(platform
    PUBLIC Threads::Threads
    PRIVATE SDL2::SDL2 PkgConfig::EPOXY OpenAL::OpenAL Freetype::Freetype CURL::libcurl
            PkgConfig::FFMPEG meshoptimizer::meshoptimizer)
tessaro_warnings(platform)

# --- engine: application, world, assets, renderer, meshes, sound, UI and
# the machinery idle in play.
set(TESSARO_ENGINE_DIRS core assets render mesh sound ui level lighting terrain physics ai editors world)
tessaro_collect(ENGINE_SOURCES ${TESSARO_ENGINE_DIRS})
add_library(engine STATIC ${ENGINE_SOURCES})
target_include_directories(engine PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(engine
    PUBLIC platform
    PRIVATE ZLIB::ZLIB BZip2::BZip2 PkgConfig::VORBIS PkgConfig::LZO2)
tessaro_warnings(engine)

# --- game: rules and screens. The program entry lives beside them but is
# linked only into the program. The game registers its world, settings and
# first screen with the engine as static objects (world/AppFactoryRecord.h),
# which nothing else refers to: whatever runs the game links the library
# whole, or the linker would drop them.
tessaro_collect(GAME_SOURCES game)
add_library(game STATIC ${GAME_SOURCES})
target_include_directories(game PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(game PUBLIC engine)
tessaro_warnings(game)
set(TESSARO_WHOLE_GAME "$<LINK_LIBRARY:WHOLE_ARCHIVE,game>")

add_executable(Tessaro ${PROJECT_SOURCE_DIR}/game/Main.cpp)
target_link_libraries(Tessaro PRIVATE ${TESSARO_WHOLE_GAME})
tessaro_warnings(Tessaro)

# --- tools: the sample-mesh writer. Its logic is a library of its own, which
# the mesh tests use to make their fixtures.
add_library(meshtool STATIC ${PROJECT_SOURCE_DIR}/tools/meshtool/MeshTool.cpp)
target_link_libraries(meshtool PUBLIC engine)
tessaro_warnings(meshtool)
add_executable(mesh_tool ${PROJECT_SOURCE_DIR}/tools/meshtool/Main.cpp)
target_link_libraries(mesh_tool PRIVATE meshtool)
tessaro_warnings(mesh_tool)

# --- tests: one program per top folder, sources under tests/<folder>/,
# linked against the folder's own layer.
#
# Labels: a test source holding a line "// ctest-labels: <label>..." gives
# its test suites those CTest labels. "threads" marks tests of code that runs
# on several threads: tools/test runs them a second time under
# ThreadSanitizer (TESSARO_TSAN), which builds only the programs that hold
# such tests.
function(tessaro_add_test_program dir layer)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    # Suites by label, read from the sources.
    set(labels)
    foreach(src IN LISTS srcs)
        file(STRINGS ${src} marks REGEX "^// ctest-labels:")
        if(NOT marks)
            continue()
        endif()
        string(REGEX REPLACE "^// ctest-labels:[ ]*" "" marked "${marks}")
        string(REPLACE " " ";" marked "${marked}")
        file(STRINGS ${src} tests REGEX "^TEST(_F|_P)?\\(")
        foreach(test IN LISTS tests)
            string(REGEX REPLACE "^TEST(_F|_P)?\\(([A-Za-z0-9_]+),.*" "\\2" suite "${test}")
            foreach(label IN LISTS marked)
                list(APPEND labels ${label})
                list(APPEND suites_${label} ${suite})
            endforeach()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES labels)
    if(TESSARO_TSAN AND NOT "threads" IN_LIST labels)
        return()
    endif()

    # The headless environment is compiled into each program, so that every
    # way of starting a test gets it (see tests/support/HeadlessEnvironment.cpp).
    add_executable(${dir}_tests ${srcs} ${PROJECT_SOURCE_DIR}/tests/support/HeadlessEnvironment.cpp)
    # Tests may drive the platform's libraries directly (push SDL events,
    # read back GL pixels, open an OpenAL device); SDL and epoxy come with
    # test_support.
    target_link_libraries(${dir}_tests PRIVATE ${layer} test_support GTest::gtest_main
        OpenAL::OpenAL)
    tessaro_warnings(${dir}_tests)

    # Each labelled group of suites is found on its own, the rest together.
    set(unlabelled)
    foreach(label IN LISTS labels)
        list(REMOVE_DUPLICATES suites_${label})
        set(filter)
        foreach(suite IN LISTS suites_${label})
            list(APPEND filter "${suite}.*" "*/${suite}.*")
            list(APPEND unlabelled "${suite}.*" "*/${suite}.*")
        endforeach()
        list(JOIN filter ":" filter)
        gtest_discover_tests(${dir}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "${filter}"
            TEST_LIST ${dir}_${label}_tests
            PROPERTIES LABELS ${label})
    endforeach()
    if(unlabelled)
        list(JOIN unlabelled ":" unlabelled)
        set(unlabelled "-${unlabelled}")
    else()
        set(unlabelled "*")
    endif()
    gtest_discover_tests(${dir}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "${unlabelled}")
endfunction()

if(TESSARO_TESTS)
    enable_testing()
    tessaro_collect(TEST_SUPPORT_SOURCES tests/support)
    list(FILTER TEST_SUPPORT_SOURCES EXCLUDE REGEX "/HeadlessEnvironment\\.cpp$")
    add_library(test_support STATIC ${TEST_SUPPORT_SOURCES})
    # The GL test context (GfxTestContext) opens an SDL window itself.
    target_link_libraries(test_support PUBLIC platform GTest::gtest GTest::gmock
        SDL2::SDL2 PkgConfig::EPOXY)
    tessaro_warnings(test_support)


    tessaro_add_test_program(platform platform)
    foreach(dir IN LISTS TESSARO_ENGINE_DIRS)
        tessaro_add_test_program(${dir} engine)
    endforeach()
    tessaro_add_test_program(game ${TESSARO_WHOLE_GAME})
    tessaro_add_test_program(updater engine)
endif()

# --- benchmarks: one program per file under bench/.
if(TESSARO_BENCH)
    file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.cpp)
    foreach(src IN LISTS BENCH_SOURCES)
        get_filename_component(name ${src} NAME_WE)
        add_executable(bench_${name} ${src})
        target_link_libraries(bench_${name} PRIVATE engine
            benchmark::benchmark_main SDL2::SDL2 PkgConfig::EPOXY)
        tessaro_warnings(bench_${name})
    endforeach()
endif()

# The mesh, render and UI tests and the mesh and UI benchmarks make their meshes with the
# mesh tool's library.
if(TARGET mesh_tests)
    target_link_libraries(mesh_tests PRIVATE meshtool)
endif()
if(TARGET render_tests)
    target_link_libraries(render_tests PRIVATE meshtool)
endif()
if(TARGET ui_tests)
    target_link_libraries(ui_tests PRIVATE meshtool)
endif()
if(TARGET bench_UIManager)
    target_link_libraries(bench_UIManager PRIVATE meshtool)
endif()
if(TARGET bench_MeshInstances)
    target_link_libraries(bench_MeshInstances PRIVATE meshtool)
endif()

# The game tests start the built program.
if(TARGET game_tests)
    add_dependencies(game_tests Tessaro)
endif()
