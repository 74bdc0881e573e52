# The pinned SQLCipher amalgamation, fetched into the build tree at configure
# time and compiled as the only SQLite of the process.
set(SQLCIPHER_DIR ${CMAKE_BINARY_DIR}/_deps/sqlcipher)
execute_process(
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fetch-sqlcipher.sh ${SQLCIPHER_DIR}
  RESULT_VARIABLE sqlcipher_fetch_result)
if(NOT sqlcipher_fetch_result EQUAL 0)
  message(FATAL_ERROR "Fetching the SQLCipher amalgamation failed")
endif()

find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(Threads REQUIRED)

add_library(sqlcipher STATIC ${SQLCIPHER_DIR}/sqlite3.c)
target_include_directories(sqlcipher SYSTEM PUBLIC ${SQLCIPHER_DIR})
target_compile_definitions(sqlcipher
  PUBLIC SQLITE_HAS_CODEC SQLCIPHER_CRYPTO_OPENSSL
  PRIVATE SQLITE_TEMP_STORE=2 SQLITE_THREADSAFE=1
          SQLITE_EXTRA_INIT=sqlcipher_extra_init
          SQLITE_EXTRA_SHUTDOWN=sqlcipher_extra_shutdown
          _GNU_SOURCE)
# The amalgamation uses uint64_t before it includes stdint.h.
# Optimised in every build type: the sanitizer build's tests spend most of
# their time inside the library.
target_compile_options(sqlcipher PRIVATE -include stdint.h -w -O2)
set_target_properties(sqlcipher PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_link_libraries(sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)
# The fuzz targets link the library but never open a database; an unoptimised
# build of it saves CI most of a minute.
if(VASPEN_FUZZ)
  target_compile_options(sqlcipher PRIVATE -O0 -g0)
endif()
