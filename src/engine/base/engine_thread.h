// Threads that work beside the frames.
#pragma once

// Puts the calling thread below the main thread: on a machine of one or two cores the frames being
// drawn meanwhile keep the CPU they need, and the thread takes what they leave. Call it first thing
// on a thread of its own (the job executor's threads beside the frames do).
void LowerThisThreadPriority();
