// The process entry of the shipped program: runs it and turns a failure into the
// error-exit log line and exit code 1.

#include "app/loop/startup.h"

int main() { return bh::app::run_program(); }
