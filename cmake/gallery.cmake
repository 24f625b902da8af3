# tessary-gallery: smash.log as PNG strips and a static index.html.
include(GNUInstallDirs)
find_package(PNG REQUIRED)
add_executable(tessary-gallery tools/gallery.cpp)
target_link_libraries(tessary-gallery PRIVATE tessary_game PNG::PNG Threads::Threads)
# The gallery draws on the headless backend: SDL stays off its list of libraries (rules_nodesktop checks).
target_link_options(tessary-gallery PRIVATE -Wl,--as-needed)
add_dependencies(tessary-gallery datafiles)
install(TARGETS tessary-gallery RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The page and the gallery tool are exercised end to end; the benchmark runs the real binary.
foreach(t e2e_gallery bench_game_gallery)
  if(TARGET ${t})
    add_dependencies(${t} tessary-gallery)
  endif()
endforeach()
