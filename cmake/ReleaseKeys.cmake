# The keys the shell's update trusts, built into the program (never a
# setting): every packaging/release-keys/*.pub (the project's key, and during
# a rotation its successor), and in a test build the key of this build tree.
#
# KALVETOR_TEST_RELEASE_KEY (on when the tests are built) makes a key pair in
# <build>/release-test-key/ the first time the build is configured and trusts
# its public half; the tests and the demo sign their releases with it. Only
# whoever owns the build tree holds that secret key. A build made for
# distribution is configured with -DKALVETOR_TEST_RELEASE_KEY=OFF.
#
# KALVETOR_RELEASE_CHANNEL is the channel the program is built for (official
# or beta): a beta may update to the official release of its own version.
option(KALVETOR_TEST_RELEASE_KEY "Trust a release key made for this build tree's tests" ${KALVETOR_BUILD_TESTS})
set(KALVETOR_RELEASE_CHANNEL official CACHE STRING "The update channel the program is built for")
set_property(CACHE KALVETOR_RELEASE_CHANNEL PROPERTY STRINGS official beta)
if(NOT KALVETOR_RELEASE_CHANNEL MATCHES "^(official|beta)$")
  message(FATAL_ERROR "KALVETOR_RELEASE_CHANNEL is official or beta, not ${KALVETOR_RELEASE_CHANNEL}")
endif()

file(GLOB key_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/release-keys/*.pub)
set(KALVETOR_TEST_KEY_DIR ${CMAKE_BINARY_DIR}/release-test-key)
if(KALVETOR_TEST_RELEASE_KEY)
  find_program(MINISIGN_PROGRAM minisign REQUIRED)
  if(NOT EXISTS ${KALVETOR_TEST_KEY_DIR}/test.pub)
    file(MAKE_DIRECTORY ${KALVETOR_TEST_KEY_DIR})
    file(CHMOD ${KALVETOR_TEST_KEY_DIR} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    execute_process(
      COMMAND ${MINISIGN_PROGRAM} -G -W -p test.pub -s test.key
      WORKING_DIRECTORY ${KALVETOR_TEST_KEY_DIR} OUTPUT_QUIET RESULT_VARIABLE made)
    if(NOT made EQUAL 0)
      message(FATAL_ERROR "minisign could not make the test release key in ${KALVETOR_TEST_KEY_DIR}")
    endif()
  endif()
  list(APPEND key_files ${KALVETOR_TEST_KEY_DIR}/test.pub)
  # For the tests that sign releases (tests/e2e).
  set(KALVETOR_TEST_SECRET_KEY ${KALVETOR_TEST_KEY_DIR}/test.key CACHE INTERNAL "")
else()
  unset(KALVETOR_TEST_SECRET_KEY CACHE)
endif()

set(keys "")
foreach(file ${key_files})
  file(STRINGS ${file} lines REGEX "^RW[A-Za-z0-9+/]+=*$")
  list(LENGTH lines count)
  string(LENGTH "${lines}" length)
  # "Ed", the key id and the key: 42 bytes, 56 characters of base64.
  if(NOT count EQUAL 1 OR NOT length EQUAL 56)
    message(FATAL_ERROR "${file} is not a minisign public key")
  endif()
  string(APPEND keys " \"${lines}\",")
endforeach()
if(keys STREQUAL "")
  message(FATAL_ERROR "no release key in packaging/release-keys: the update could trust no release")
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/ReleaseKeys.h CONTENT
"// Made by cmake/ReleaseKeys.cmake.
#pragma once
#define KALVETOR_RELEASE_KEYS${keys}
#define KALVETOR_RELEASE_CHANNEL \"${KALVETOR_RELEASE_CHANNEL}\"
")
