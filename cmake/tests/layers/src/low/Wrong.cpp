// The lower target reaching up: the check must name this line.
#include "high/High.h"
int Wrong() { return High(); }
