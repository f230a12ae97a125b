#include "app/Forms.h"

int main(int argc, char** argv) { return keydec::RunProgram(argc, argv); }
