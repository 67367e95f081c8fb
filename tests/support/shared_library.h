// A shared library opened as an outside caller opens it (dlopen with
// RTLD_NOW | RTLD_LOCAL), for the tests of the libraries' exports.
#pragma once

#include <string>

namespace test_support {

class SharedLibrary {
  public:
    explicit SharedLibrary(const std::string& path);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The library at `path`, opened on first use and kept open for the
    // whole run.
    static SharedLibrary& opened(const std::string& path);

    bool isOpen() const { return handle_ != nullptr; }
    void* handle() const { return handle_; }
    // Why it did not open; empty when it did.
    const std::string& error() const { return error_; }

    // The exported symbol `name`; null when the library is not open or does
    // not export it.
    void* symbol(const char* name) const;
    // The entry `name` as a function pointer of type Fn; null as symbol().
    template <typename Fn>
    Fn entry(const char* name) const {
        return reinterpret_cast<Fn>(symbol(name));
    }

  private:
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace test_support
