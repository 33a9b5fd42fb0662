// The frame composer: draws one whole frame into the back buffer and moves everything in the
// show by one step. The show has no clock of its own; its speed is the frame rate.
#pragma once

void compose_frame();
