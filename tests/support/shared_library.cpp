/*
 * Opens a shared library with dlopen when constructed, keeps dlerror's text when that fails, and
 * closes the handle in the destructor. opened() keeps one instance per path for the whole process.
 */
#include "shared_library.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace test_support {

SharedLibrary::SharedLibrary(const std::string& path)
    : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        // dlerror can return null, so a message naming the path is kept instead.
        error_ = reason != nullptr ? reason : "dlopen failed: " + path;
    }
}

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

SharedLibrary& SharedLibrary::opened(const std::string& path) {
    // Never closed: a library's thread-local state (Tesseract's engines) may
    // be released after the tests' static objects are gone.
    static std::mutex lock;
    static auto* libraries = new std::map<std::string, std::unique_ptr<SharedLibrary>>;
    const std::lock_guard<std::mutex> guard(lock);
    // operator[] adds an empty entry for a new path. A library that failed to open stays stored,
    // so later calls for that path get the same failed instance.
    std::unique_ptr<SharedLibrary>& library = (*libraries)[path];
    if (!library) {
        library = std::make_unique<SharedLibrary>(path);
    }
    return *library;
}

void* SharedLibrary::symbol(const char* name) const {
    // dlsym is never called with a null handle.
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

}  // namespace test_support
