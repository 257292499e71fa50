/*
 * Passes the arguments to server::main and returns its status.
 */
#include "server/main/server.hpp"

int main(int argc, char** argv) { return server::main(argc, argv); }
