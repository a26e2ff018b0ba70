// The one process-wide lock of the daemon installation.
#pragma once

#include "common/poisonable_mutex.h"

namespace ravo::local_daemon {

PoisonableMutex& installation_mutex();

inline constexpr const char* kInstallBusyText = "本机 daemon 正在安装,请等待本次安装完成。";

}  // namespace ravo::local_daemon
