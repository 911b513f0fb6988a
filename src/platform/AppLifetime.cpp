#include "AppLifetime.h"

#include <atomic>

namespace {
std::atomic<bool> terminating{false};
}

void SetApplicationTerminating(bool value)
{
    terminating.store(value);
}

bool ApplicationTerminating()
{
    return terminating.load();
}
