/*
 * Defines the one global `show`, through which the setup dialog's choices reach WinMain.
 */
#include "app/show_state.h"

ShowState show;
