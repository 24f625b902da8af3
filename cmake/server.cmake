# tessary-server: receives the game's score uploads, keeps them in SQLite, serves the leaderboard.
include(GNUInstallDirs)
pkg_check_modules(MHD REQUIRED IMPORTED_TARGET libmicrohttpd)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
tessary_subsystem(server tessary_rules tessary_cipher PkgConfig::MHD PkgConfig::SQLITE3 PkgConfig::LIBPQ Threads::Threads)

add_executable(tessary-server server/bin/main.cpp)
target_link_libraries(tessary-server PRIVATE tessary_server)
# The server plays replays through the rules alone and links nothing of the desktop (rules_nodesktop
# checks); its tests and benchmarks drive it with the game's own upload code, so they link the game.
target_link_options(tessary-server PRIVATE -Wl,--as-needed)
function(tessary_server_clients)
  file(GLOB clients CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/server_*_test.cpp ${CMAKE_SOURCE_DIR}/bench/server_*.cpp)
  foreach(src ${clients})
    get_filename_component(name ${src} NAME_WE)
    foreach(t ${name} bench_${name})
      if(TARGET ${t})
        target_link_libraries(${t} PRIVATE tessary_scores tessary_net)
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tessary_server_clients)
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
# The load benchmarks and the hostile-client test run the real server binary (when they are built).
function(tessary_server_runners)
  foreach(t bench_server_load bench_server_hostile server_hostile_test)
    if(TARGET ${t})
      add_dependencies(${t} tessary-server)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tessary_server_runners)
# The browser build (scripts/web.sh makes it in <build>/web), installed where the server looks for it.
install(DIRECTORY ${CMAKE_BINARY_DIR}/web/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tessary/web OPTIONAL
  FILES_MATCHING PATTERN "*.html" PATTERN "*.css" PATTERN "*.js" PATTERN "*.wasm")
