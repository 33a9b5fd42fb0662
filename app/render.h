// tamvisk --render AUDIO OUT: a video of the show for one track, made off screen faster than
// the track plays, with the track's own sound. Depends on the show, the playlist, the command
// line and the platform's render surface, video file and whole-track sound.
#pragma once

#include "app/command_line.h"

// Makes the video the command line asks for; the process's exit status (0 made, 1 not made,
// 130 stopped by Ctrl-C). Every problem is one line on standard error, and no file is left.
int render_track(const CommandLine& command);

// The pictures, the font and the glow sprites made on the current GL context, as the show's
// start-up makes them: what a render draws with (once for every video of the run).
void start_drawing();
