# The sound subsystem: the recipes and their synthesis, and the calls the game plays sounds with.
tessary_subsystem(sound tessary_platform tessary_util)
target_link_libraries(tessary_game PUBLIC tessary_sound)
target_link_libraries(tessary_core INTERFACE tessary_sound)
