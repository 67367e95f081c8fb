// Entry points of the shared libraries, looked up as an outside caller looks
// them up.
#pragma once

#include <dlfcn.h>

namespace library_entries {

// The entry `name` of an opened library as a function pointer; null when the
// library is not open or lacks the entry.
template <typename Fn>
Fn entryOf(void* handle, const char* name) {
    return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
}

}  // namespace library_entries
