// The consumer's executable: the run, wherever it was compiled in.
#include "run.h"

int main() { return consumer_run(); }
