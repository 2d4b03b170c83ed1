/*
 * Adds one to the lower layer's result, so High() returns 2.
 */
#include "high/High.h"
#include "low/Low.h"
int High() { return Low() + 1; }
