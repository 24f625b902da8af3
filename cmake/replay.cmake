# Replays: the recorded steps are packed with zlib, and a replay must come out the same to the last
# bit in every build that plays it again, so the rules' arithmetic is never contracted.
find_package(ZLIB REQUIRED)
target_link_libraries(tessary_game PUBLIC ZLIB::ZLIB)
set_source_files_properties(${CMAKE_SOURCE_DIR}/game/step.cpp ${CMAKE_SOURCE_DIR}/game/match.cpp
  ${CMAKE_SOURCE_DIR}/game/state.cpp ${CMAKE_SOURCE_DIR}/game/replay.cpp PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
