/*
 * Supplies the constant that High() builds on, calling nothing from above.
 */
#include "low/Low.h"
int Low() { return 1; }
