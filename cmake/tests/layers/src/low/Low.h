/*
 * Declares Low(), and includes no other header to do so.
 */
#pragma once
int Low();
