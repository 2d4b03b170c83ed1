/*
 * Declares High(), which sources in other folders include and call.
 */
#pragma once
int High();
