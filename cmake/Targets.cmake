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

# The unity build (TESSARO_UNITY): the target's sources are grouped by
# folder, in name order, TESSARO_UNITY_BATCH files to a group, and each group
# compiles as one file that includes its members (unity_<group>_cxx.cxx in
# the target's build folder). Batches never mix folders, so a new file shifts
# only its own folder's batches (and their compiler-cache entries), and an
# error names a batch of one folder. A source that cannot share a batch
# carries SKIP_UNITY_BUILD_INCLUSION, set beside the target, with the reason;
# sources with their own compile definitions are never batched (CMake's rule).
function(tessaro_unity target)
    if(NOT TESSARO_UNITY)
        return()
    endif()
    get_target_property(srcs ${target} SOURCES)
    set(previous_dir)
    set(index 0)
    set(batch 0)
    foreach(src IN LISTS srcs)
        get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
        if(skip)
            continue()
        endif()
        get_filename_component(dir ${src} DIRECTORY)
        if(NOT dir STREQUAL previous_dir)
            set(previous_dir ${dir})
            set(index 0)
            set(batch 0)
        elseif(index EQUAL TESSARO_UNITY_BATCH)
            set(index 0)
            math(EXPR batch "${batch} + 1")
        endif()
        math(EXPR index "${index} + 1")
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
        string(MAKE_C_IDENTIFIER "${target}_${rel}_${batch}" group)
        set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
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
            meshoptimizer::meshoptimizer ${CMAKE_DL_LIBS})
# FFmpeg's headers only: the movie code opens the libraries when a movie is
# first read or written (platform/movie/FFmpegLibrary.h), so that programs
# do not load them at start.
target_include_directories(platform SYSTEM PRIVATE
    $<TARGET_PROPERTY:PkgConfig::FFMPEG,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(platform PRIVATE
    $<TARGET_PROPERTY:PkgConfig::FFMPEG,INTERFACE_COMPILE_OPTIONS>)
tessaro_warnings(platform)
tessaro_unity(platform)

# --- engine: application, world, assets, renderer, meshes, sound, UI and
# the machinery idle in play.
set(TESSARO_ENGINE_DIRS core assets render mesh sound ui level lighting terrain physics ai effects world editors)
tessaro_collect(ENGINE_SOURCES ${TESSARO_ENGINE_DIRS})
add_library(engine STATIC ${ENGINE_SOURCES})
target_include_directories(engine PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(engine
    PUBLIC platform
    PRIVATE ZLIB::ZLIB BZip2::BZip2 PkgConfig::VORBIS PkgConfig::LZO2)
tessaro_warnings(engine)
# The compiled-shader cache names its files with a stamp of what makes its
# programs: the fragment texts, the joiner, the generator and the assembler.
# The stamp is a hash of their sources, taken again whenever one of them
# changes, so a cache made by another build is never used.
set(TESSARO_SHADER_GENERATOR_SOURCES
    render/DynamicShader.cpp render/DynamicShader.h render/ShaderFragments.cpp
    render/ShaderLinker.cpp render/ShaderLinker.h render/ShaderTable.h render/ShaderFeatures.h
    render/ShaderCacheFile.cpp render/ShaderCacheFile.h render/BufferInterface.cpp
    platform/gfx/GfxShaderAssembler.cpp platform/gfx/GfxShaderAssembler.h)
set(shader_generator_text "")
foreach(source IN LISTS TESSARO_SHADER_GENERATOR_SOURCES)
    file(READ ${PROJECT_SOURCE_DIR}/${source} text)
    string(APPEND shader_generator_text "${source}\n${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
endforeach()
string(SHA256 shader_generator_hash "${shader_generator_text}")
string(SUBSTRING ${shader_generator_hash} 0 16 shader_generator_hash)
set_property(SOURCE ${PROJECT_SOURCE_DIR}/render/DynamicShader.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS TESSARO_SHADER_GENERATOR_HASH=0x${shader_generator_hash}ull)
tessaro_unity(engine)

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
tessaro_unity(game)
set(TESSARO_WHOLE_GAME "$<LINK_LIBRARY:WHOLE_ARCHIVE,game>")

add_executable(Tessaro ${PROJECT_SOURCE_DIR}/game/Main.cpp)
target_link_libraries(Tessaro PRIVATE ${TESSARO_WHOLE_GAME})
tessaro_warnings(Tessaro)
tessaro_link_time_optimise(Tessaro)

# --- tools: the sample-mesh writer. Its logic is a library of its own, which
# the mesh tests use to make their fixtures.
add_library(meshtool STATIC ${PROJECT_SOURCE_DIR}/tools/meshtool/MeshTool.cpp
                            ${PROJECT_SOURCE_DIR}/tools/meshtool/LightmappedQuad.cpp)
target_link_libraries(meshtool PUBLIC engine)
tessaro_warnings(meshtool)
add_executable(mesh_tool ${PROJECT_SOURCE_DIR}/tools/meshtool/Main.cpp)
target_link_libraries(mesh_tool PRIVATE meshtool)
tessaro_warnings(mesh_tool)

# --- tools: the data-set generator. Its builders are a library of their own
# (the game tests and the benchmark run them too); each builder registers
# itself with a static record that nothing names, so whatever runs them links
# the library whole.
file(GLOB DATAGEN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/datagen/*.cpp
     ${PROJECT_SOURCE_DIR}/tools/datagen/screens/*.cpp)
list(FILTER DATAGEN_SOURCES EXCLUDE REGEX "/tools/datagen/Main\\.cpp$")
add_library(datagen_lib STATIC ${DATAGEN_SOURCES})
# The sample level builds its ground and sky with the mesh tool.
target_link_libraries(datagen_lib PUBLIC engine meshtool)
tessaro_warnings(datagen_lib)
# SharedSounds names the cue kind S across the file, as the screens do inside
# their functions (-Wshadow in a batch).
set_source_files_properties(${PROJECT_SOURCE_DIR}/tools/datagen/screens/SharedSounds.cpp
    TARGET_DIRECTORY datagen_lib PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
tessaro_unity(datagen_lib)
set(TESSARO_WHOLE_DATAGEN "$<LINK_LIBRARY:WHOLE_ARCHIVE,datagen_lib>")
add_executable(datagen ${PROJECT_SOURCE_DIR}/tools/datagen/Main.cpp)
target_link_libraries(datagen PRIVATE ${TESSARO_WHOLE_DATAGEN})
tessaro_warnings(datagen)
# The data set beside the built programs (the game's working folder), made
# again only when the generator is newer than the set's stamp, each time
# into an emptied folder: the set is a run into a fresh folder, which the
# game tests copy and the generator's own tests compare against. The stamp
# is the run's record (what each builder made), written once the run ended
# well; the generator's tests rerun the builders in parts against it.
set(TESSARO_DATA_STAMP ${CMAKE_BINARY_DIR}/data/datagen.stamp)
add_custom_command(OUTPUT ${TESSARO_DATA_STAMP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/data
    COMMAND datagen ${CMAKE_BINARY_DIR} ${TESSARO_DATA_STAMP}
    DEPENDS datagen
    COMMENT "Generating the data set under ${CMAKE_BINARY_DIR}/data"
    VERBATIM)
add_custom_target(game_data ALL DEPENDS ${TESSARO_DATA_STAMP})

# --- tests: one program per top folder, sources under tests/<folder>/,
# linked against the folder's own layer.
#
# Labels: a test source holding a line "// ctest-labels: <label>..." gives
# its test suites those CTest labels. "threads" marks tests of code that runs
# on several threads: tools/test runs them a second time under
# ThreadSanitizer (TESSARO_TSAN), which builds only the programs that hold
# such tests.
# A test program starts once per suite, so its start-up counts: the loader
# would relocate every pointer of a position-independent sanitized program
# (hundreds of thousands) and map every shared library the engine can use.
# Test programs are therefore linked at a fixed address under AddressSanitizer
# (ThreadSanitizer needs position independence) and only with the libraries
# they call. The game itself stays position-independent.
function(tessaro_quick_start target)
    target_link_options(${target} PRIVATE -Wl,--as-needed)
    if(TESSARO_SANITIZE)
        target_link_options(${target} PRIVATE -no-pie)
    endif()
endfunction()

function(tessaro_add_test_program dir layer)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    # Suites by label, read from the sources. Sources without tests are the
    # folder's helpers (fixture writers and the like).
    set(labels)
    set(suites)
    set(threaded_srcs)
    set(helper_srcs)
    # The files holding tests, in name order, each with its suites (a suite
    # written in two files belongs to the first).
    set(test_srcs)
    set(file_index 0)
    foreach(src IN LISTS srcs)
        file(STRINGS ${src} tests REGEX "^TEST(_F|_P)?\\(")
        if(NOT tests)
            list(APPEND helper_srcs ${src})
        else()
            list(APPEND test_srcs ${src})
            set(file_suites_${file_index})
        endif()
        foreach(test IN LISTS tests)
            string(REGEX REPLACE "^TEST(_F|_P)?\\(([A-Za-z0-9_]+),.*" "\\2" suite "${test}")
            if(NOT suite IN_LIST suites)
                list(APPEND file_suites_${file_index} ${suite})
            endif()
            list(APPEND suites ${suite})
        endforeach()
        if(tests)
            math(EXPR file_index "${file_index} + 1")
        endif()
        file(STRINGS ${src} marks REGEX "^// ctest-labels:")
        if(NOT marks)
            continue()
        endif()
        string(REGEX REPLACE "^// ctest-labels:[ ]*" "" marked "${marks}")
        string(REPLACE " " ";" marked "${marked}")
        if("threads" IN_LIST marked)
            list(APPEND threaded_srcs ${src})
        endif()
        foreach(test IN LISTS tests)
            string(REGEX REPLACE "^TEST(_F|_P)?\\(([A-Za-z0-9_]+),.*" "\\2" suite "${test}")
            foreach(label IN LISTS marked)
                list(APPEND labels ${label})
                list(APPEND suites_${label} ${suite})
            endforeach()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES labels)
    list(REMOVE_DUPLICATES suites)
    foreach(label IN LISTS labels)
        list(REMOVE_DUPLICATES suites_${label})
    endforeach()
    if(TESSARO_TSAN)
        # The ThreadSanitizer build runs only the threaded tests, so it
        # compiles only their sources and the folder's helpers.
        if(NOT threaded_srcs)
            return()
        endif()
        set(srcs ${threaded_srcs} ${helper_srcs})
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
    tessaro_test_code(${dir}_tests)
    tessaro_quick_start(${dir}_tests)
    if(TESSARO_UNITY)
        # Compiled into every test program, so it cannot belong to one
        # program's batch.
        set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/support/HeadlessEnvironment.cpp
            TARGET_DIRECTORY ${dir}_tests PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        foreach(skip IN LISTS TESSARO_TEST_UNITY_SKIP)
            if(skip MATCHES "^tests/${dir}/")
                set_source_files_properties(${PROJECT_SOURCE_DIR}/${skip}
                    TARGET_DIRECTORY ${dir}_tests PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endforeach()
        if(DEFINED TESSARO_TEST_UNITY_BATCH_${dir})
            set(TESSARO_UNITY_BATCH ${TESSARO_TEST_UNITY_BATCH_${dir}})
        else()
            set(TESSARO_UNITY_BATCH ${TESSARO_TEST_UNITY_BATCH})
        endif()
        tessaro_unity(${dir}_tests)
        # GCC takes a batch's members for headers and warns when a type of
        # their anonymous namespace is the base of a named one (a fixture and
        # its tests); the namespace is still the member's own.
        target_compile_options(${dir}_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()

    # One CTest test per test file, its suites run in one process of the
    # program: starting a sanitized program costs far more than most tests
    # (hundreds of shared libraries and their relocations, the leak check at
    # exit, and a GL device for most), so a process per suite made start-up
    # a third of the run. The entry is named after the file
    # (<folder>.<path without Test.cpp>, "/" as "."); a failure names the
    # test in the program's output. The files of TESSARO_TEST_SUITE_ENTRIES
    # hold suites long enough to be entries of their own (<folder>.<Suite>).
    # An entry's labels are those of its suites, which are those of their
    # files. The last test runs whatever no suite filter names (a suite the
    # source scan missed), so nothing is skipped silently.
    set(all_filters)
    set(file_index 0)
    foreach(src IN LISTS test_srcs)
        set(file_suites ${file_suites_${file_index}})
        math(EXPR file_index "${file_index} + 1")
        if(NOT file_suites)
            continue()
        endif()
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
        if(rel IN_LIST TESSARO_TEST_SUITE_ENTRIES)
            set(entries ${file_suites})
            foreach(suite IN LISTS file_suites)
                set(entry_suites_${suite} ${suite})
            endforeach()
        else()
            file(RELATIVE_PATH entry ${PROJECT_SOURCE_DIR}/tests/${dir} ${src})
            string(REGEX REPLACE "(Test)?\\.cpp$" "" entry "${entry}")
            string(REPLACE "/" "." entry "${entry}")
            set(entries ${entry})
            set(entry_suites_${entry} ${file_suites})
        endif()
        foreach(entry IN LISTS entries)
            set(filters)
            set(entry_labels)
            foreach(suite IN LISTS entry_suites_${entry})
                list(APPEND filters "${suite}.*" "*/${suite}.*")
                foreach(label IN LISTS labels)
                    if(suite IN_LIST suites_${label})
                        list(APPEND entry_labels ${label})
                    endif()
                endforeach()
            endforeach()
            list(APPEND all_filters ${filters})
            list(REMOVE_DUPLICATES entry_labels)
            if(TESSARO_TSAN AND NOT "threads" IN_LIST entry_labels)
                continue()
            endif()
            list(JOIN filters ":" filter)
            add_test(NAME ${dir}.${entry} COMMAND ${dir}_tests "--gtest_filter=${filter}")
            if(entry_labels)
                set_tests_properties(${dir}.${entry} PROPERTIES LABELS "${entry_labels}")
            endif()
            # The game's entries play the game and are the longest: without
            # the times of an earlier run, CTest starts them first, so that
            # the run does not end waiting on one started last.
            if(dir STREQUAL "game")
                set_tests_properties(${dir}.${entry} PROPERTIES COST 10)
            endif()
            # "serial": the suite counts frames against the real clock, and is
            # run alone, not beside a full machine.
            if("serial" IN_LIST entry_labels)
                set_tests_properties(${dir}.${entry} PROPERTIES RUN_SERIAL TRUE)
            endif()
        endforeach()
    endforeach()
    if(NOT TESSARO_TSAN)
        list(JOIN all_filters ":" all_filters)
        add_test(NAME ${dir}.unlisted COMMAND ${dir}_tests "--gtest_filter=-${all_filters}")
    endif()
endfunction()

# Test files whose suites each stay a CTest entry of their own, named after
# the suite, instead of one entry for the file: together they would take
# more than half a minute on two cores under the sanitizers (the practice
# runs, the data set's checks, the started game's screens).
set(TESSARO_TEST_SUITE_ENTRIES
    tests/editors/ParamEditorSaveTest.cpp
    tests/editors/ParamEditorTest.cpp
    tests/editors/ParamEditorWorldTest.cpp
    tests/game/BankerGamesPlayTest.cpp
    tests/game/DataGenTest.cpp
    tests/game/GameAppTest.cpp
    tests/game/HighLowTest.cpp
    tests/game/OfferPopupTest.cpp
    tests/game/OptionsTest.cpp
    tests/game/WholeGameTest.cpp
)

# Test files that cannot share a unity batch with their neighbours. A file's
# own helpers in the anonymous namespace take names no other file of its
# folder carries (the game's aside), so that the whole folder compiles as one
# batch; SessionManagerTest alone stays out:
# GCC 12, inlining across the batch, reports a buffer overflow in a vector
# resize that the file alone does not have.
set(TESSARO_TEST_UNITY_SKIP
    tests/world/SessionManagerTest.cpp           # -Wstringop-overflow false alarm
)
# The game's tests keep batches of eight: a batch of the whole folder would
# be one object of minutes at the end of a two-core build, and the files'
# own helpers share names (Board, Logic, ReadBytes).
set(TESSARO_TEST_UNITY_BATCH_game 8)

if(TESSARO_TESTS)
    enable_testing()
    tessaro_collect(TEST_SUPPORT_SOURCES tests/support)
    list(FILTER TEST_SUPPORT_SOURCES EXCLUDE REGEX "/HeadlessEnvironment\\.cpp$")
    add_library(test_support STATIC ${TEST_SUPPORT_SOURCES})
    # The GL test context (GfxTestContext) opens an SDL window itself.
    target_link_libraries(test_support PUBLIC platform GTest::gtest GTest::gmock
        SDL2::SDL2 PkgConfig::EPOXY)
    tessaro_warnings(test_support)
    tessaro_test_code(test_support)


    tessaro_add_test_program(platform platform)
    foreach(dir IN LISTS TESSARO_ENGINE_DIRS)
        tessaro_add_test_program(${dir} engine)
    endforeach()
    tessaro_add_test_program(game ${TESSARO_WHOLE_GAME})
    tessaro_add_test_program(updater engine)
endif()

# --- benchmarks: one program per file under bench/.
#
# The sanitizer build never runs them, and builds them only so that a change
# that breaks one is caught: there they are all linked into one program,
# bench_build_check, which runs none (a link per benchmark cost the test
# command more than compiling them). Each file compiles on its own, with its
# main, if it has one, renamed by a generated wrapper.
if(TESSARO_BENCH AND TESSARO_SANITIZE)
    file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.cpp)
    set(bench_wrappers)
    foreach(src IN LISTS BENCH_SOURCES)
        get_filename_component(name ${src} NAME_WE)
        set(wrapper ${PROJECT_BINARY_DIR}/bench_check/${name}.cpp)
        file(CONFIGURE OUTPUT ${wrapper} CONTENT
            "#define main BenchMain_${name}\n#include \"${src}\"\n" @ONLY)
        list(APPEND bench_wrappers ${wrapper})
    endforeach()
    if(bench_wrappers)
        add_executable(bench_build_check ${bench_wrappers}
            ${PROJECT_SOURCE_DIR}/tests/programs/BenchBuildCheck.cpp)
        target_link_libraries(bench_build_check PRIVATE ${TESSARO_WHOLE_GAME}
            ${TESSARO_WHOLE_DATAGEN} meshtool engine benchmark::benchmark SDL2::SDL2
            PkgConfig::EPOXY)
        tessaro_warnings(bench_build_check)
        tessaro_test_code(bench_build_check)
        # Never run, so neither instrumented nor debuggable: the check is
        # that the files compile and link.
        target_compile_options(bench_build_check PRIVATE -fno-sanitize=all -g0)
    endif()
elseif(TESSARO_BENCH)
    file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.cpp)
    foreach(src IN LISTS BENCH_SOURCES)
        get_filename_component(name ${src} NAME_WE)
        add_executable(bench_${name} ${src})
        target_link_libraries(bench_${name} PRIVATE engine
            benchmark::benchmark_main SDL2::SDL2 PkgConfig::EPOXY)
        tessaro_warnings(bench_${name})
        tessaro_test_code(bench_${name})
    endforeach()
    # The benchmarks of the game's frames measure its program as built.
    foreach(name IN ITEMS GameFrames MeshInstances GfxDevice)
        if(TARGET bench_${name})
            tessaro_link_time_optimise(bench_${name})
        endif()
    endforeach()
endif()

# The mesh, render, UI, effect, physics, world and game tests and the mesh, UI,
# collision and physics-step benchmarks make
# their meshes with the mesh tool's library.
foreach(program IN ITEMS world_tests game_tests)
    if(TARGET ${program})
        target_link_libraries(${program} PRIVATE meshtool)
    endif()
endforeach()
if(TARGET mesh_tests)
    target_link_libraries(mesh_tests PRIVATE meshtool)
endif()
# The world tests load the generator's sample level. None of those is
# threaded: the ThreadSanitizer build, which compiles only the threaded
# tests, does not build the generator for them.
if(TARGET world_tests AND NOT TESSARO_TSAN)
    target_link_libraries(world_tests PRIVATE datagen_lib)
    # The sample level's frame is compared with its reference picture (and
    # rewritten when TESSARO_UPDATE_REFERENCES=1).
    set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/world/SampleLevelPictureTest.cpp
        PROPERTIES COMPILE_DEFINITIONS
        TESSARO_REFERENCE_PICTURES="${PROJECT_SOURCE_DIR}/tests/world/reference")
endif()
if(TARGET render_tests)
    target_link_libraries(render_tests PRIVATE meshtool)
endif()
if(TARGET ui_tests)
    target_link_libraries(ui_tests PRIVATE meshtool)
endif()
if(TARGET effects_tests)
    target_link_libraries(effects_tests PRIVATE meshtool)
endif()
if(TARGET physics_tests)
    target_link_libraries(physics_tests PRIVATE meshtool)
endif()
if(TARGET ai_tests)
    target_link_libraries(ai_tests PRIVATE meshtool)
endif()
# The terrain tests place foliage from the generator's sample foliage on
# plant meshes of the mesh tool.
if(TARGET terrain_tests)
    target_link_libraries(terrain_tests PRIVATE meshtool datagen_lib)
endif()
if(TARGET lighting_tests)
    target_link_libraries(lighting_tests PRIVATE meshtool)
endif()
if(TARGET bench_PhysicsStep)
    target_link_libraries(bench_PhysicsStep PRIVATE meshtool)
endif()
if(TARGET bench_ImposterSelect)
    target_link_libraries(bench_ImposterSelect PRIVATE meshtool)
endif()
if(TARGET bench_CollisionQueries)
    target_link_libraries(bench_CollisionQueries PRIVATE meshtool)
endif()
if(TARGET bench_UIManager)
    target_link_libraries(bench_UIManager PRIVATE meshtool)
endif()
if(TARGET bench_MeshInstances)
    target_link_libraries(bench_MeshInstances PRIVATE meshtool)
endif()
if(TARGET bench_FoliagePlacement)
    target_link_libraries(bench_FoliagePlacement PRIVATE meshtool)
endif()
if(TARGET bench_MoneyFormat)
    target_link_libraries(bench_MoneyFormat PRIVATE meshtool)
endif()
if(TARGET bench_BipedUpdate)
    target_link_libraries(bench_BipedUpdate PRIVATE meshtool)
endif()
if(TARGET bench_GlowPass)
    target_link_libraries(bench_GlowPass PRIVATE meshtool)
endif()
# The lightmap bake's benchmark builds its scene's normals with the mesh tool.
if(TARGET bench_LightmapBake)
    target_link_libraries(bench_LightmapBake PRIVATE meshtool)
endif()
if(TARGET bench_DataGen)
    target_link_libraries(bench_DataGen PRIVATE ${TESSARO_WHOLE_DATAGEN})
endif()
# The game's frames: the game itself (its factories register statically)
# on the generated data set.
if(TARGET bench_GameFrames)
    target_link_libraries(bench_GameFrames PRIVATE ${TESSARO_WHOLE_GAME} ${TESSARO_WHOLE_DATAGEN})
endif()
# The idle main menu: the game's own program and message loop on the
# generated data set.
if(TARGET bench_IdleScreen)
    target_link_libraries(bench_IdleScreen PRIVATE ${TESSARO_WHOLE_GAME} ${TESSARO_WHOLE_DATAGEN})
endif()
# The sample level's frames and loads: the engine's own world (the game's
# makes no level) on the generator's sample level.
if(TARGET bench_LevelFrame)
    target_link_libraries(bench_LevelFrame PRIVATE datagen_lib meshtool)
endif()
# The Banker's choices are the game's rules, taken from the game library.
if(TARGET bench_BankerChoices)
    target_link_libraries(bench_BankerChoices PRIVATE game)
endif()

# The ThreadSanitizer build is there for the threaded tests alone: the game
# and the programs are built only when a test program needs them.
if(TESSARO_TSAN)
    set_target_properties(game Tessaro mesh_tool datagen_lib datagen game_data
        PROPERTIES EXCLUDE_FROM_ALL ON)
endif()

# The game tests start the built program on the generated data set, and read
# the generator's files back through the game's readers.
if(TARGET game_tests)
    add_dependencies(game_tests Tessaro game_data)
    # The driver copies the set the build made instead of generating its own.
    target_compile_definitions(game_tests PRIVATE TESSARO_BUILT_DATA_SET="${CMAKE_BINARY_DIR}")
    # The whole-game runs compare their pictures with these (and rewrite
    # them when TESSARO_UPDATE_REFERENCES=1).
    target_compile_definitions(game_tests PRIVATE
        TESSARO_REFERENCE_PICTURES="${PROJECT_SOURCE_DIR}/tests/game/reference")
    target_link_libraries(game_tests PRIVATE ${TESSARO_WHOLE_DATAGEN})
    # The options' update button starts this stand-in instead of the updater.
    add_executable(updater_standin ${PROJECT_SOURCE_DIR}/tests/programs/UpdaterStandIn.cpp)
    tessaro_warnings(updater_standin)
    add_dependencies(game_tests updater_standin)
    target_compile_definitions(game_tests PRIVATE
        TESSARO_UPDATER_STANDIN="$<TARGET_FILE:updater_standin>")
endif()

# --- the updater and launcher: a library of its own over the engine's core
# and the platform, and the program Updater built beside Tessaro.
tessaro_collect(UPDATER_SOURCES updater)
list(FILTER UPDATER_SOURCES EXCLUDE REGEX "/updater/Main\\.cpp$")
add_library(updater_lib STATIC ${UPDATER_SOURCES})
target_include_directories(updater_lib PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(updater_lib PUBLIC engine PRIVATE BZip2::BZip2)
tessaro_warnings(updater_lib)
add_executable(Updater ${PROJECT_SOURCE_DIR}/updater/Main.cpp)
target_link_libraries(Updater PRIVATE updater_lib)
tessaro_warnings(Updater)
if(TARGET updater_tests)
    target_link_libraries(updater_tests PRIVATE updater_lib)
    # The launcher's tests draw its art with the data generator's builder,
    # and the program's tests start the built Updater. Neither is threaded:
    # the ThreadSanitizer build, which compiles only the threaded tests,
    # builds neither the generator nor the program.
    if(NOT TESSARO_TSAN)
        target_link_libraries(updater_tests PRIVATE ${TESSARO_WHOLE_DATAGEN})
        add_dependencies(updater_tests Updater)
        target_compile_definitions(updater_tests PRIVATE
            TESSARO_UPDATER_PATH="$<TARGET_FILE:Updater>")
    endif()
endif()
if(TESSARO_TSAN)
    set_target_properties(Updater PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
# The editor tests load the generator's editor interface.
if(TARGET editors_tests)
    target_link_libraries(editors_tests PRIVATE meshtool ${TESSARO_WHOLE_DATAGEN})
endif()
