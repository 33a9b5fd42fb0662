/*
 * Gives the header's extern record its one definition, with default values.
 */
#include "state/show_state.h"

ShowState show;
