// The floor the game's drawing, start-up and idle figures are held against: the smallest SDL program
// that shows one picture. It opens a window as the game does (desktop full screen unless asked for a
// window, the software renderer with linear scaling, an 800 x 600 logical size) and shows the picture
// until the window is closed: drawn once and then waiting for events without spinning, or drawn
// again at the start of every 16 ms as a game that redraws every frame does. Animated, the floor
// of moving scenery: over the still picture about 60,000 logical pixels of alpha sprites that move
// every frame, the frame drawn whole into an 800 x 600 canvas and scaled to the window.
#pragma once

// Shows the picture file until the window is closed. 0 on a normal end, 1 when something failed
// (told on stderr).
int RunStillPicture(const char* picture, bool windowed, bool every_frame = false, bool animated = false);
