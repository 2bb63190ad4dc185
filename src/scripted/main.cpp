// The process entry of the program the end-to-end tests start: the shipped program with
// the switches and the script its environment names (scripted_startup.h).

#include "scripted/scripted_startup.h"

int main() { return bh::app::run_program(bh::app::scripted_hooks_from_environment()); }
