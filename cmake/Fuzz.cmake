# Fuzz targets: every tests/fuzz/<Reader>.cpp defines LLVMFuzzerTestOneInput
# and gets built two ways.
#  - TESSARO_FUZZ=ON (clang only): fuzz_<Reader>, a libFuzzer program, with
#    the whole build instrumented for coverage, AddressSanitizer and
#    UndefinedBehaviorSanitizer. tools/fuzz builds and runs these.
#  - The normal test build: one program, fuzz_replay, holding every target.
#    Each target's entry is renamed at compile time (LLVMFuzzerTestOneInput
#    becomes FuzzTarget_<Reader>) and listed in a generated table, so the
#    engine is linked once rather than once per target. The program takes
#    the target's name and runs every file of tests/fuzz/corpus/<Reader>/
#    and tests/fuzz/findings/<Reader>/ once; CTest runs it over groups of
#    targets (see below), so every seed and every past finding is checked
#    under the sanitizers.
# Adding a target needs no edit here (re-run the configure step). Targets
# that read texts carried by meshes build their meshes with the mesh tool's
# library, which every target links.
#
# This file is included before the libraries are defined, so the fuzzing
# instrumentation reaches them; the programs are defined at the end of the
# configure step.

option(TESSARO_FUZZ "Build the libFuzzer programs (needs clang)" OFF)

if(TESSARO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TESSARO_FUZZ needs clang: configure with "
                            "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

function(tessaro_define_fuzz_targets)
    file(GLOB fuzz_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fuzz/*.cpp)
    if(NOT fuzz_sources)
        return()
    endif()
    set(driver_dir ${PROJECT_SOURCE_DIR}/tests/fuzz/driver)

    # Keeps the engine's log quiet while fuzzing (set TESSARO_FUZZ_LOG=1 to
    # see it); linked as objects so its start-up hook always runs.
    add_library(fuzz_quiet OBJECT ${driver_dir}/QuietLog.cpp)
    target_link_libraries(fuzz_quiet PRIVATE platform)
    tessaro_warnings(fuzz_quiet)

    if(TESSARO_FUZZ)
        foreach(src IN LISTS fuzz_sources)
            get_filename_component(name ${src} NAME_WE)
            add_executable(fuzz_${name} ${src})
            target_link_libraries(fuzz_${name} PRIVATE fuzz_quiet updater_lib game meshtool engine platform)
            target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
            tessaro_warnings(fuzz_${name})
        endforeach()
    endif()

    # The ThreadSanitizer build runs only the threaded tests; replays belong
    # to the AddressSanitizer run.
    if(TESSARO_TESTS AND NOT TESSARO_FUZZ AND NOT TESSARO_TSAN)
        # The seed writer: tests/fuzz/seeds/*.cpp register the seeds of their
        # targets, written with the engine's own writers (tools/fuzz --seeds).
        file(GLOB seed_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fuzz/seeds/*.cpp)
        add_executable(fuzz_seeds ${seed_sources})
        # The generator's own files seed the targets of what it writes: its
        # builders, each registered by a record nothing names, link whole.
        target_link_libraries(fuzz_seeds PRIVATE fuzz_quiet updater_lib game
                              ${TESSARO_WHOLE_DATAGEN} engine platform)
        tessaro_warnings(fuzz_seeds)
        tessaro_test_code(fuzz_seeds)
        # Batched as the test programs are (one folder of small writers that
        # share their headers).
        tessaro_unity(fuzz_seeds)

        # The table of targets the replay program includes; rewritten only
        # when the list changes.
        #
        # Under TESSARO_UNITY the targets compile in batches of
        # TESSARO_UNITY_BATCH, in name order: a generated file per batch
        # renames each member's entries with a macro around its include, as
        # the per-file definitions do otherwise (CMake's own batches cannot
        # carry a definition per member).
        set(table)
        set(batch_sources)
        set(batch_text)
        set(batch_size 0)
        set(batch_index 0)
        set(table_dir ${PROJECT_BINARY_DIR}/fuzz_table)
        foreach(src IN LISTS fuzz_sources)
            get_filename_component(name ${src} NAME_WE)
            if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
                message(FATAL_ERROR "tests/fuzz/${name}.cpp: a target's name must be a C++ name")
            endif()
            string(APPEND table "TESSARO_FUZZ_TARGET(${name})\n")
            if(TESSARO_UNITY)
                string(APPEND batch_text
                    "#define LLVMFuzzerTestOneInput FuzzTarget_${name}\n"
                    "#define LLVMFuzzerInitialize FuzzInit_${name}\n"
                    "#include \"${src}\"\n"
                    "#undef LLVMFuzzerTestOneInput\n"
                    "#undef LLVMFuzzerInitialize\n")
                math(EXPR batch_size "${batch_size} + 1")
                if(batch_size EQUAL TESSARO_UNITY_BATCH)
                    set(batch_file ${table_dir}/FuzzBatch${batch_index}.cpp)
                    file(CONFIGURE OUTPUT ${batch_file} CONTENT "${batch_text}" @ONLY)
                    list(APPEND batch_sources ${batch_file})
                    set(batch_text)
                    set(batch_size 0)
                    math(EXPR batch_index "${batch_index} + 1")
                endif()
            else()
                set_source_files_properties(${src} PROPERTIES COMPILE_DEFINITIONS
                    "LLVMFuzzerTestOneInput=FuzzTarget_${name};LLVMFuzzerInitialize=FuzzInit_${name}")
            endif()
        endforeach()
        if(batch_text)
            set(batch_file ${table_dir}/FuzzBatch${batch_index}.cpp)
            file(CONFIGURE OUTPUT ${batch_file} CONTENT "${batch_text}" @ONLY)
            list(APPEND batch_sources ${batch_file})
        endif()
        file(CONFIGURE OUTPUT ${table_dir}/FuzzTargets.inc CONTENT "${table}" @ONLY)

        if(TESSARO_UNITY)
            add_executable(fuzz_replay ${driver_dir}/ReplayMain.cpp ${batch_sources})
            # The members stay in the target's sources, for editors and for
            # the files' dependencies, but compile only through their batch.
            target_sources(fuzz_replay PRIVATE ${fuzz_sources})
            set_source_files_properties(${fuzz_sources} TARGET_DIRECTORY fuzz_replay
                PROPERTIES HEADER_FILE_ONLY ON)
            target_compile_options(fuzz_replay PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
        else()
            add_executable(fuzz_replay ${driver_dir}/ReplayMain.cpp ${fuzz_sources})
        endif()
        target_include_directories(fuzz_replay PRIVATE ${table_dir})
        target_link_libraries(fuzz_replay PRIVATE fuzz_quiet updater_lib game meshtool engine platform)
        tessaro_warnings(fuzz_replay)
        tessaro_test_code(fuzz_replay)
        # Started once per target: link it for a quick start, as the test
        # programs are (cmake/Targets.cmake).
        target_link_options(fuzz_replay PRIVATE -Wl,--as-needed)
        if(TESSARO_SANITIZE)
            target_link_options(fuzz_replay PRIVATE -no-pie)
        endif()
        # CTest replays the targets in groups of TESSARO_FUZZ_GROUP, in name
        # order, as fuzz.<first>-<last>: each target still replays in a
        # process of its own, forked by the group's (fuzz_replay --each), and
        # the output names every failing target, but the program starts once
        # per group; its start cost most of a replay. The corpus must hold at
        # least one seed; the findings folder is optional.
        set(group)
        list(LENGTH fuzz_sources count)
        set(index 0)
        foreach(src IN LISTS fuzz_sources)
            get_filename_component(name ${src} NAME_WE)
            list(APPEND group ${name})
            math(EXPR index "${index} + 1")
            list(LENGTH group size)
            if(size EQUAL TESSARO_FUZZ_GROUP OR index EQUAL count)
                list(GET group 0 first)
                list(GET group -1 last)
                set(entry fuzz.${first})
                if(NOT first STREQUAL last)
                    set(entry fuzz.${first}-${last})
                endif()
                add_test(NAME ${entry}
                    COMMAND fuzz_replay --each ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus
                        ${PROJECT_SOURCE_DIR}/tests/fuzz/findings ${group})
                set_tests_properties(${entry} PROPERTIES LABELS fuzz)
                set(group)
            endif()
        endforeach()
    endif()
endfunction()

set(TESSARO_FUZZ_GROUP 12 CACHE STRING "Fuzz targets replayed by one CTest entry")

cmake_language(DEFER CALL tessaro_define_fuzz_targets)
