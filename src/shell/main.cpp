#include "shell/entry.h"

int main(int argc, char** argv) { return velnor_main(argc, argv); }
