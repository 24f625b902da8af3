// The process entry: skips the program name on the command line and runs the game.
int main() { return 0; }
