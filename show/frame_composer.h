// The frame composer: draws one whole frame of the show from the show state.
// Depends on GL and the view operations of gfx/display_window.h.
#pragma once

void compose_frame();
