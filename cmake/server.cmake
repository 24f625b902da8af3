# tessary-server: receives the game's score uploads, keeps them in SQLite, serves the leaderboard.
include(GNUInstallDirs)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
tessary_subsystem(server tessary_scores PkgConfig::HTTPLIB PkgConfig::SQLITE3 PkgConfig::LIBPQ Threads::Threads)

add_executable(tessary-server server/bin/main.cpp)
target_link_libraries(tessary-server PRIVATE tessary_server)
# The server plays replays through the game's rules, so the game's libraries come along; keep off its
# list the ones it does not use.
target_link_options(tessary-server PRIVATE -Wl,--as-needed)
install(TARGETS tessary-server)
install(FILES data/tessary-server.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
# The load benchmark runs the real server binary.
if(TESSARY_BENCH)
  cmake_language(DEFER CALL add_dependencies bench_server_load tessary-server)
endif()
