# Build helpers shared by every folder.
#
#   qv_library(SOURCES a.cpp b.cpp DEPS other_lib PkgConfig::X)
#       one static library per folder, named qv_<folder path with _>.
#   qv_tests(SOURCES a_test.cpp DEPS extra_lib)
#       one GoogleTest executable per folder (<library>_tests), labelled
#       with the library's name; one ctest test per GoogleTest suite.

if(QV_SANITIZE)
  set(_qv_san_flags -fsanitize=${QV_SANITIZE} -fno-omit-frame-pointer)
  if(QV_SANITIZE MATCHES "undefined")
    list(APPEND _qv_san_flags -fno-sanitize-recover=undefined)
  endif()
  # Line tables only: a sanitizer's report needs file and line, not the
  # variables, and full debug info more than doubled the objects and the
  # test programs (a sanitized tree took 15 GB) and a fifth of compile time.
  add_compile_options(${_qv_san_flags} -O1 -g1)
  add_link_options(-fsanitize=${QV_SANITIZE})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# GCC also counts a member left to its default initializer in a designated
# initializer ({.name = ...}) as missing, which is the point of writing one.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-missing-field-initializers)
endif()
# A warning fails the sanitized build that ./test.sh and CI make (QV_WERROR),
# so none creeps in; ./run.sh's optimised build for users only prints them,
# so a newer compiler's new warning never stops a user's build.
option(QV_WERROR "Treat compiler warnings as errors" OFF)
if(QV_WERROR)
  add_compile_options(-Werror)
endif()

# Optimised builds put every function and datum in a section of its own, so
# a short-lived tool can drop at link time the code it never reaches and,
# with it, the shared libraries only that code needs (qv_drop_unreached_code).
# Sanitized builds keep their flags, and the objects the shared cache holds.
if(NOT QV_SANITIZE)
  add_compile_options(-ffunction-sections -fdata-sections)
endif()

# Linking: mold where it is installed (scripts/deps.txt lists it); the
# sanitized test programs link half the tree each, which the default linker
# takes seconds over.
find_program(QV_MOLD mold)
if(QV_MOLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=mold" QV_LINKER_TAKES_MOLD)
  if(QV_LINKER_TAKES_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()

# Unity builds: every library and program compiles its sources in batches,
# each batch one compiler run over several .cpp files, so the headers they
# share are read and their templates instantiated once a batch.
# qv_finish_targets() deals the files into batches (cmake/unity_groups.py)
# so that no two files defining one name at file scope share a batch; a
# source that still cannot share one goes in QV_UNITY_ALONE. Batches of test
# programs are smaller. -DQV_UNITY=OFF compiles one file at a time.
option(QV_UNITY "Compile sources in unity batches" ON)
set(QV_UNITY_BATCH 8 CACHE STRING "Sources in a unity batch of a library or program")
set(QV_UNITY_TEST_BATCH 6 CACHE STRING "Sources in a unity batch of a test program")
if(QV_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${QV_UNITY_BATCH})
endif()
# Sources compiled on their own, relative to the repository.
set(QV_UNITY_ALONE
)

function(qv_folder_library_name out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "qv_${rel}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

function(qv_library)
  cmake_parse_arguments(QV "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  qv_folder_library_name(lib)
  add_library(${lib} STATIC ${QV_SOURCES})
  target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${lib} PUBLIC ${QV_DEPS} Threads::Threads PRIVATE ${QV_PRIVATE_DEPS})
  # Read by tests and tools that look for the repository's own data.
  target_compile_definitions(${lib} PRIVATE QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

function(qv_tests)
  cmake_parse_arguments(QV "" "" "SOURCES;DEPS" ${ARGN})
  qv_folder_library_name(lib)
  set(exe ${lib}_tests)
  add_executable(${exe} ${QV_SOURCES})
  target_link_libraries(${exe} PRIVATE ${lib} ${QV_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${exe} PRIVATE
    QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QV_TESTDATA="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
  qv_discover_suites(${exe} NAME_PREFIX ${lib}. PROPERTIES LABELS ${lib})
endfunction()

# qv_discover_suites(TARGET [NAME_PREFIX text] [PROPERTIES name value...])
#   one ctest test per GoogleTest suite of the test program TARGET, named
#   <NAME_PREFIX><suite> (default prefix "TARGET."; qv_tests() uses the
#   library's name: qv_engine_base.ZipTest), running
#   `TARGET --gtest_filter=<suite>.*` in the
#   folder's build directory, with the test properties given (LABELS, ...).
#   The suites are listed when ctest starts and the program is newer than
#   the list (cmake/QvSuites.cmake), so a fresh build needs no extra step.
#   A suite runs as long as all its cases together: its timeout is
#   QV_SUITE_TIMEOUT seconds (ctest's --timeout is for the other tests).
set(QV_SUITE_TIMEOUT 1800 CACHE STRING "Timeout of one GoogleTest suite, in seconds")
# Suites (<library>.<suite>) whose cases still run one process each.
set(QV_SUITES_PER_CASE
  # One tour a process: the tour's home and database go away with it.
  qv_quorvina.QuorvinaReadTest
  # Run in one process, LeakSanitizer reports at exit objects an earlier
  # case made (controllers, views, layers reached only from each other) once
  # a later case's set-up let go of what still held them; a process a case
  # exits before that. Leaks to look into in their folders; then the line goes.
  qv_platform_ui.ControllerTest
  qv_platform_ui.ControllerPicturesTest
  qv_app_shell.SettingsTest
  qv_app_launch.RemoteTest
  qv_reader_pictures.EndingPageTest
  qv_tools_bookstore.ServerTest
  # The font catalogue's switches and the downloads an earlier case started
  # reach into the next case.
  qv_reader_settings.ReaderFontTest
)
set(_QV_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QvSuites.cmake)
function(qv_discover_suites target)
  cmake_parse_arguments(QV "" "NAME_PREFIX" "PROPERTIES" ${ARGN})
  if(NOT DEFINED QV_NAME_PREFIX)
    set(QV_NAME_PREFIX "${target}.")
  endif()
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(props)
  foreach(p IN LISTS QV_PROPERTIES)
    string(APPEND props " [==[${p}]==]")
  endforeach()
  set(per_case)
  foreach(s IN LISTS QV_SUITES_PER_CASE)
    string(APPEND per_case " [==[${s}]==]")
  endforeach()
  string(CONCAT content
    "set(_qv_exe [==[$<TARGET_FILE:${target}>]==])\n"
    "if(EXISTS \"\${_qv_exe}\")\n"
    "  if(NOT EXISTS [==[${suites_file}]==] OR\n"
    "     NOT [==[${suites_file}]==] IS_NEWER_THAN \"\${_qv_exe}\" OR\n"
    "     NOT [==[${suites_file}]==] IS_NEWER_THAN [==[${_QV_SUITES_SCRIPT}]==] OR\n"
    "     NOT [==[${suites_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include([==[${_QV_SUITES_SCRIPT}]==])\n"
    "    qv_write_suites(TARGET ${target} EXECUTABLE \"\${_qv_exe}\" PREFIX [==[${QV_NAME_PREFIX}]==]\n"
    "      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==] OUTPUT [==[${suites_file}]==]\n"
    "      TIMEOUT ${QV_SUITE_TIMEOUT} DISCOVERY_TIMEOUT 60\n"
    "      PER_CASE ${per_case}\n"
    "      PROPERTIES${props})\n"
    "  endif()\n"
    "  if(EXISTS [==[${suites_file}]==])\n"
    "    include([==[${suites_file}]==])\n"
    "  endif()\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${include_file}" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# qv_link_statically(TARGET NAME...)
#   links TARGET with the system libraries NAME (libNAME.so) taken from their
#   archives (libNAME.a) instead, and with the C++ run-time linked in. Every
#   shared library costs a process start its mapping and symbol binding, which
#   a short-lived tool pays on each run. Sanitizer builds keep the shared
#   libraries (the sanitizers' run-times expect them); names without an
#   archive on this system stay shared.
function(qv_link_statically target)
  if(QV_SANITIZE)
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(archives)
  foreach(name IN LISTS ARGN)
    find_library(QV_ARCHIVE_${name} NAMES lib${name}.a)
    if(QV_ARCHIVE_${name})
      list(APPEND archives ${QV_ARCHIVE_${name}})
    endif()
  endforeach()
  list(JOIN archives " " archives)
  set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK
    "${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/static_link.py ${archives} --")
  target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
endfunction()

# qv_drop_unreached_code(TARGET)
#   links the optimised program TARGET without the code it never reaches. The
#   folders' libraries are compiled in unity batches, and one function of a
#   batch that a program calls brings in the whole batch and every shared
#   library any of its files needs (for qvbook: libcurl, Pango and GLib, ICU's
#   calendars, seventy libraries mapped and bound on each run). Sections the
#   program never reaches go; lld, unlike mold, then leaves out a shared
#   library that only those sections named. lld also lays out the functions
#   cmake/hot_code.txt names side by side, ahead of the rest: the kernel maps
#   a program's code 64 KB around each page a call touches, and the code a
#   book's drawing runs, spread over the whole program, kept four times its
#   size resident (cmake/hot_code.sh writes the list). Sanitizer builds link
#   as before.
function(qv_drop_unreached_code target)
  if(QV_SANITIZE)
    return()
  endif()
  find_program(QV_LLD ld.lld)
  if(QV_LLD)
    set(order ${CMAKE_SOURCE_DIR}/cmake/hot_code.txt)
    target_link_options(${target} PRIVATE -fuse-ld=lld -Wl,--gc-sections
      -Wl,--symbol-ordering-file=${order} -Wl,--no-warn-symbol-ordering)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
  else()
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
  endif()
endfunction()

# qv_use_jemalloc(TARGET [EVEN_SANITIZED])
#   gives the program TARGET jemalloc as its allocator, linked from its
#   archive, with the settings of cmake/jemalloc_settings.c. Counting a big
#   book builds and drops a reader per chapter, a dozen small objects a line:
#   glibc's allocator spent a third of such a count in malloc, free and the
#   merging of freed blocks, and its heap, grown past what was advised as
#   huge pages, faulted in 4 KB at a time. Sanitizer builds keep the
#   sanitizers' allocator; with EVEN_SANITIZED the program is built without
#   the sanitizers there instead (the allocator settings' own test).
function(qv_use_jemalloc target)
  if(QV_SANITIZE)
    if(NOT "EVEN_SANITIZED" IN_LIST ARGN)
      return()
    endif()
    foreach(property COMPILE_OPTIONS LINK_OPTIONS)
      get_target_property(options ${target} ${property})
      if(options)
        list(FILTER options EXCLUDE REGEX "sanitize")
        set_target_properties(${target} PROPERTIES ${property} "${options}")
      endif()
    endforeach()
  endif()
  find_library(QV_JEMALLOC_ARCHIVE NAMES libjemalloc_pic.a)
  if(NOT QV_JEMALLOC_ARCHIVE)
    message(FATAL_ERROR "jemalloc's archive libjemalloc_pic.a is missing (Debian package libjemalloc-dev)")
  endif()
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/jemalloc_settings.c)
  target_link_libraries(${target} PRIVATE ${QV_JEMALLOC_ARCHIVE} Threads::Threads ${CMAKE_DL_LIBS} m)
endfunction()

# qv_finish_targets()
#   called once at the end of the top CMakeLists.txt, over every target of
#   the tree:
#   - test programs (executables named *_tests) get the test batch size and,
#     in sanitized builds, -O0 for their own sources: the libraries they test
#     keep -O1 (and so the speed of the code under test), while the test
#     code, mostly calls into them and GoogleTest's macros, compiles much
#     faster;
#   - the sources of each target are dealt into unity batches by
#     cmake/unity_groups.py, so that no two files defining the same name at
#     file scope share a batch; QV_UNITY_ALONE sources stay out.
function(qv_finish_targets)
  set(alone)
  foreach(rel IN LISTS QV_UNITY_ALONE)
    list(APPEND alone ${CMAKE_SOURCE_DIR}/${rel})
  endforeach()
  set(manifest "")
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      set(batch ${QV_UNITY_BATCH})
      if(type STREQUAL "EXECUTABLE" AND target MATCHES "_tests$")
        set(batch ${QV_UNITY_TEST_BATCH})
        if(QV_SANITIZE)
          target_compile_options(${target} PRIVATE -O0)
        endif()
      endif()
      get_target_property(unity ${target} UNITY_BUILD)
      if(NOT unity)
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      set(line "${target}\t${batch}")
      foreach(source IN LISTS sources)
        if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
          continue()
        endif()
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
        if(path IN_LIST alone)
          continue()
        endif()
        string(APPEND line "\t${path}")
      endforeach()
      string(APPEND manifest "${line}\n")
      set_property(TARGET ${target} PROPERTY UNITY_BUILD_MODE GROUP)
    endforeach()
  endwhile()
  if(manifest STREQUAL "")
    return()
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(in ${CMAKE_BINARY_DIR}/unity_sources.txt)
  set(out ${CMAKE_BINARY_DIR}/unity_groups.txt)
  file(WRITE ${in} "${manifest}")
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/unity_groups.py ${in} ${out}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake/unity_groups.py failed (${result})")
  endif()
  file(STRINGS ${out} groups)
  foreach(entry IN LISTS groups)
    string(REPLACE "\t" ";" entry "${entry}")
    list(GET entry 0 target)
    list(GET entry 1 group)
    list(GET entry 2 path)
    set_source_files_properties(${path} TARGET_DIRECTORY ${target}
                                PROPERTIES UNITY_GROUP "${target}_${group}")
  endforeach()
  # The batches are dealt when cmake runs (a fresh build always does): a
  # source that gains a name clashing with a batch-mate's after that fails
  # to compile in its Unity/unity_*.cxx until cmake runs again.
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_SOURCE_DIR}/cmake/unity_groups.py)
endfunction()
