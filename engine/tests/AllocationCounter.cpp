// In a file of its own: where the replaced operators are seen beside the
// allocator calls they serve, the compiler takes malloc and free for a
// mismatched pair.
#include "engine/tests/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool t_counting = false;
thread_local long t_allocations = 0;
}  // namespace

void* operator new(std::size_t n)
{
    if (t_counting)
        ++t_allocations;
    if (void* p = std::malloc(n != 0 ? n : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace allocationcounter {

void Start()
{
    t_allocations = 0;
    t_counting = true;
}

long Stop()
{
    t_counting = false;
    return t_allocations;
}

}  // namespace allocationcounter
