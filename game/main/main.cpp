/*
 * Passes the arguments to game::main and returns its status unchanged.
 */
#include "game/main/client.hpp"

int main(int argc, char** argv) { return game::main(argc, argv); }
