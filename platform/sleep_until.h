// Sleeping until a deadline on the tick count's clock: the one wait the program makes that has no
// Win32 call of its own (a Windows program of its kind sleeps with Sleep or a waitable timer and
// loses the millisecond; here the deadline is kept to the tick).
// Implements: sleep_until_tick, over clock_nanosleep with an absolute time on CLOCK_MONOTONIC,
// the clock GetTickCount counts (platform/win32/system.cpp).
// Approximations: none for the deadline itself; the thread wakes when the kernel schedules it,
// which on a busy machine can be a little after the deadline, never before it.
#pragma once

#include "platform/win32/win32.h"

// Returns once GetTickCount would read `tick` or later. The tick is compared as a 32-bit
// difference, so a deadline across the count's wrap is kept; one already reached (or more than
// 2^31 ms away, which no caller asks for) returns at once. A signal does not cut the sleep short.
void sleep_until_tick(DWORD tick);
