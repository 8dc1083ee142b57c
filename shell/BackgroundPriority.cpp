#include "BackgroundPriority.h"

#include <QtGlobal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int backgroundNiceness = 10;

} // namespace

void giveWayToWindow()
{
    thread_local const bool lowered =
        setpriority(PRIO_PROCESS, id_t(gettid()), backgroundNiceness) == 0;
    Q_UNUSED(lowered);
}
