// The executable's entry point; start-up itself lives in the main module.
#include "main.h"

int main(int argc, char** argv) { return vaspen::run(argc, argv); }
