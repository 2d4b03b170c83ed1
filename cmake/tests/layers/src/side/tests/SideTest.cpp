// A test wires what its room may not include: allowed.
#include "high/High.h"
int SideTest() { return High(); }
