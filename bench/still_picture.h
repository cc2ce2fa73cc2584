// The floor the game's start-up and idle figures are held against: the smallest SDL program that
// shows one picture. It opens a window as the game does (desktop full screen unless asked for a
// window, an 800 x 600 logical size), draws the picture once, and waits for events without
// spinning until the window is closed.
#pragma once

// Shows the picture file until the window is closed. 0 on a normal end, 1 when something failed
// (told on stderr).
int RunStillPicture(const char* picture, bool windowed);
