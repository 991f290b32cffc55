#include "platform/ThreadName.h"

#include <pthread.h>

#include <string>

namespace {

constexpr std::size_t kNameBytes = 15;  // the kernel's limit, without the terminating zero

}  // namespace

void SetCurrentThreadName(std::string_view name)
{
    const std::string cut(name.substr(0, kNameBytes));
    pthread_setname_np(pthread_self(), cut.c_str());
}
