# Libraries and programs. Sources are picked up by folder, so adding a file
# needs no edit here; see CONTRIBUTING.md.

function(tessaro_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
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

# --- engine: subsystems 1 to 6 and 9 to 14.
set(TESSARO_ENGINE_DIRS core assets render mesh sound ui level lighting terrain physics ai editors)
tessaro_collect(ENGINE_SOURCES ${TESSARO_ENGINE_DIRS})
add_library(engine STATIC ${ENGINE_SOURCES})
target_include_directories(engine PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(engine
    PUBLIC platform
    PRIVATE ZLIB::ZLIB BZip2::BZip2 PkgConfig::VORBIS PkgConfig::LZO2)
tessaro_warnings(engine)

# --- game: subsystems 7 and 8. The program entry lives beside them but is
# linked only into the program.
tessaro_collect(GAME_SOURCES game)
add_library(game STATIC ${GAME_SOURCES})
target_include_directories(game PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(game PUBLIC engine)
# The application (core) creates the game's world and first screen, so the two
# static libraries refer to each other; CMake repeats them on the link line.
target_link_libraries(engine PUBLIC game)
tessaro_warnings(game)

add_executable(Tessaro ${PROJECT_SOURCE_DIR}/game/Main.cpp)
target_link_libraries(Tessaro PRIVATE game engine platform)
tessaro_warnings(Tessaro)

# --- tests: one program per top folder, sources under tests/<folder>/.
if(TESSARO_TESTS)
    enable_testing()
    tessaro_collect(TEST_SUPPORT_SOURCES tests/support)
    add_library(test_support STATIC ${TEST_SUPPORT_SOURCES})
    # The GL test context (GfxTestContext) opens an SDL window itself.
    target_link_libraries(test_support PUBLIC game engine platform GTest::gtest GTest::gmock
        SDL2::SDL2 PkgConfig::EPOXY)
    tessaro_warnings(test_support)

    set(TESSARO_TEST_ENV
        SDL_VIDEODRIVER=offscreen
        SDL_AUDIODRIVER=dummy
        SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS=1
        ALSOFT_DRIVERS=null)

    set(TESSARO_TEST_DIRS platform core assets render mesh sound ui game level lighting terrain
        physics ai editors updater)
    foreach(dir IN LISTS TESSARO_TEST_DIRS)
        file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp)
        if(srcs)
            add_executable(${dir}_tests ${srcs})
            # Tests may drive the platform's libraries directly (push SDL
            # events, read back GL pixels, open an OpenAL device); SDL and
            # epoxy come with test_support.
            target_link_libraries(${dir}_tests PRIVATE test_support GTest::gtest_main
                OpenAL::OpenAL)
            tessaro_warnings(${dir}_tests)
            gtest_discover_tests(${dir}_tests DISCOVERY_MODE PRE_TEST
                PROPERTIES ENVIRONMENT "${TESSARO_TEST_ENV}")
        endif()
    endforeach()
endif()

# --- benchmarks: one program per file under bench/.
if(TESSARO_BENCH)
    file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/*.cpp)
    foreach(src IN LISTS BENCH_SOURCES)
        get_filename_component(name ${src} NAME_WE)
        add_executable(bench_${name} ${src})
        target_link_libraries(bench_${name} PRIVATE game engine platform
            benchmark::benchmark_main SDL2::SDL2 PkgConfig::EPOXY)
        tessaro_warnings(bench_${name})
    endforeach()
endif()

# --- ThreadSanitizer build (TESSARO_TSAN): only the threading code and the
# tests of code that runs on several threads, so it stays small beside the
# main test build. Code that gains threads adds its sources and tests here.
if(TESSARO_TSAN AND TESSARO_TESTS)
    add_executable(thread_tests
        platform/DebugPrint.cpp
        core/MSThreadLock.cpp
        core/StartThread.cpp
        core/TaskManager.cpp
        core/TaskObject.cpp
        core/ThreadLockFactory.cpp
        platform/Thread.cpp
        platform/Time.cpp
        tests/core/TaskManagerTest.cpp
        tests/core/ThreadLockTest.cpp
        # The joystick timer thread and the input devices it feeds.
        core/DeviceSampler.cpp
        core/InputEvent.cpp
        core/InputEventPacket.cpp
        core/InputMan.cpp
        core/Win32JoystickSampler.cpp
        core/Win32KeyboardSampler.cpp
        core/Win32MouseSampler.cpp
        platform/Input.cpp
        platform/Joystick.cpp
        platform/KeyCodes.cpp
        platform/PeriodicTimer.cpp
        tests/core/JoystickSamplerTest.cpp
        tests/platform/PeriodicTimerTest.cpp
        # The asset preloader's thread and the data set it shares with the
        # main thread; the rest of the data set comes from the engine library.
        tests/assets/AssetPreloaderTest.cpp
        # The sound banks' preload thread beside the main thread's plays.
        tests/sound/SoundPreloadThreadTest.cpp
        # Each streamed Ogg sound's refill thread.
        tests/sound/OggStreamThreadTest.cpp
        tests/support/LogCapture.cpp
        tests/support/TempDir.cpp)
    target_include_directories(thread_tests PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(thread_tests PRIVATE Threads::Threads GTest::gtest_main SDL2::SDL2
        engine)
    tessaro_warnings(thread_tests)
endif()

# The game tests start the built program.
if(TARGET game_tests)
    add_dependencies(game_tests Tessaro)
endif()
