// The desktop's edges on Windows (platform/desktop/desktop.h).
// Implements: name_application, publish_now_playing, close_media_server, as nothing yet.
// - Media keys need nothing here: Windows itself sends the window WM_APPCOMMAND.
// - The names: Windows names the program by its executable and its version resource.
// - Windows' media overlay (the System Media Transport Controls, a WinRT interface) is not
//   served: what plays is not shown there, and its buttons do not reach the program.
#include "platform/desktop/desktop.h"

void name_application(const ApplicationNames&) {}

void publish_now_playing(const NowPlaying&) {}

void close_media_server() {}
