// Links the upper target, yet its room may not include it: the check must name this line.
#include "high/High.h"
int Side() { return High(); }
