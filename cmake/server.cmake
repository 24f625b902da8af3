# tessary-server: receives the game's score uploads, keeps them in SQLite, serves the leaderboard.
include(GNUInstallDirs)
pkg_check_modules(MHD REQUIRED IMPORTED_TARGET libmicrohttpd)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
tessary_subsystem(server tessary_scores tessary_game PkgConfig::MHD PkgConfig::SQLITE3 PkgConfig::LIBPQ Threads::Threads)

add_executable(tessary-server server/bin/main.cpp)
target_link_libraries(tessary-server PRIVATE tessary_server)
# The server plays replays through the game's rules, so the game's libraries come along; keep off its
# list the ones it does not use.
target_link_options(tessary-server PRIVATE -Wl,--as-needed)
install(TARGETS tessary-server)
install(FILES data/tessary-server.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The units a host enables to run the board as a service (systemctl enable --now tessary-server) and,
# for a board on PostgreSQL, replay checks on any machine (tessary-verify). Made at install time, so
# that they name the binary under the prefix given to cmake --install.
foreach(unit tessary-server tessary-verify)
  install(CODE "file(READ \"${CMAKE_SOURCE_DIR}/data/${unit}.service.in\" unit)
    string(REPLACE \"@BINDIR@\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" unit \"\${unit}\")
    file(WRITE \"${CMAKE_BINARY_DIR}/${unit}.service\" \"\${unit}\")")
  install(FILES ${CMAKE_BINARY_DIR}/${unit}.service DESTINATION lib/systemd/system)
endforeach()
# The load benchmarks and the hostile-client test run the real server binary.
if(TESSARY_BENCH)
  cmake_language(DEFER CALL add_dependencies bench_server_load tessary-server)
  cmake_language(DEFER CALL add_dependencies bench_server_hostile tessary-server)
endif()
cmake_language(DEFER CALL add_dependencies server_hostile_test tessary-server)
