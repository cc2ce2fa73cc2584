// Finding out whether an accelerated renderer suits the display, in a short-lived child process.
// Trying OpenGL maps the GL driver into the process (and with a rasteriser drawn by the processor,
// its compiler: tens of megabytes), and those libraries stay mapped for the process's life even
// when the game then takes the software renderer. Asked in a child that exits at once, the game
// process maps them only when it really draws through OpenGL.
#pragma once

#include <functional>

#include "engine/core/engine_core.h"

// Runs `probe` in a forked child and gives its answer. A child that cannot be started gives
// rvUnknown (the caller then finds out itself); one that dies, answers nothing or is still busy
// after `timeout_ms` (it is then killed) gives rvSoftware: a display whose OpenGL crashes or hangs
// is drawn by the software renderer. `answered` (may be null) says whether the child gave an answer
// or died trying (a finding about the display, worth keeping); false when it was still busy at the
// timeout (a loaded machine, nothing learnt about the display), could not be started, or the player
// asked to quit meanwhile (the wait ends then, with rvSoftware, the child ended). Call it only
// while the process has no display connection of its own (before SDL's video is started): the child
// must not share one.
ERendererVerdict RunRendererProbeInChild(const std::function<ERendererVerdict()>& probe, int timeout_ms,
                                         bool* answered = nullptr);

// Opens a hidden OpenGL window on the display SDL's environment names and says whether it is drawn
// by a real graphics driver (rvAccelerated) or not at all or in software (rvSoftware). Starts and
// stops SDL's video: meant for the probing child.
ERendererVerdict ProbeAcceleratedRenderer();

// Both together, as the start of the graphics uses them: rvUnknown when SDL's video is running
// already (the probe then stays in this process). `answered` as above.
ERendererVerdict ProbeRendererOutOfProcess(int timeout_ms = 5000, bool* answered = nullptr);
