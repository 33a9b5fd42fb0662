// The frame composer: draws one whole frame into the back buffer and moves everything in the
// show by one step. The show has no clock of its own; its speed is the frame rate.
#pragma once

void compose_frame();
// A frame nobody sees (the window minimised or hidden): nothing is drawn, and the show's
// animations rest, but the phases move on as they would on screen: the intro ends once the
// first track has played past its share, and an exit roll runs its course and ends the show
// when it would have on screen (Esc or the desktop's Quit, then a minimise, still quit).
void step_unseen_frame();
