/*
 * Passes the command line on unchanged; tarvoStudioMain's result becomes the exit status.
 */
#include "AppDelegate/TarvoApplication.h"

int main(int argc, char* argv[]) { return tarvoStudioMain(argc, argv); }
