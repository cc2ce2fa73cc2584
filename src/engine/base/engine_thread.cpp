#include "engine/base/engine_thread.h"

#include <sys/resource.h>
#include <unistd.h>

namespace {

// The nice value of such a thread: far enough below the frames that they hardly notice it, not so
// far that it starves while the frames keep the CPU busy.
constexpr int kBesideTheFramesNice = 10;

} // namespace

void LowerThisThreadPriority()
{
    // Linux gives each thread a nice value of its own; failing to set it changes nothing else.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBesideTheFramesNice);
}
