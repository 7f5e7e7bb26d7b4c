# Build helpers shared by every folder.
#
#   qv_library(SOURCES a.cpp b.cpp DEPS other_lib PkgConfig::X)
#       one static library per folder, named qv_<folder path with _>.
#   qv_tests(SOURCES a_test.cpp DEPS extra_lib)
#       one GoogleTest executable per folder (<library>_tests), labelled
#       with the library's name.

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
  include(GoogleTest)
  gtest_discover_tests(${exe}
    PROPERTIES LABELS ${lib}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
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

# qv_use_jemalloc(TARGET)
#   gives the program TARGET jemalloc as its allocator, linked from its
#   archive, with the settings of cmake/jemalloc_settings.c. Counting a big
#   book builds and drops a reader per chapter, a dozen small objects a line:
#   glibc's allocator spent a third of such a count in malloc, free and the
#   merging of freed blocks, and its heap, grown past what was advised as
#   huge pages, faulted in 4 KB at a time. Sanitizer builds keep the
#   sanitizers' allocator.
function(qv_use_jemalloc target)
  if(QV_SANITIZE)
    return()
  endif()
  find_library(QV_JEMALLOC_ARCHIVE NAMES libjemalloc_pic.a)
  if(NOT QV_JEMALLOC_ARCHIVE)
    message(FATAL_ERROR "jemalloc's archive libjemalloc_pic.a is missing (Debian package libjemalloc-dev)")
  endif()
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/jemalloc_settings.c)
  target_link_libraries(${target} PRIVATE ${QV_JEMALLOC_ARCHIVE} Threads::Threads ${CMAKE_DL_LIBS} m)
endfunction()
