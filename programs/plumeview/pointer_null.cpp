// The pointer layer without a pointer: reads report nothing and leave the
// caller's pair alone, moves go nowhere. Linked where no real pointer may be
// touched, and a mouse look over it always polls as no movement.
#include "programs/plumeview/pointer.h"

bool open_pointer_display(const char*) { return false; }

static bool read_no_pointer(int*, int*) { return false; }

static bool move_no_pointer(int, int) { return false; }

constinit PointerOps pointer_ops = {read_no_pointer, move_no_pointer};
