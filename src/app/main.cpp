#include "app/VelkastProgram.h"

int main(int argc, char** argv) { return velkast::VelkastMain(argc, argv); }
