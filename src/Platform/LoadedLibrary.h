#pragma once
#include <QString>
#include <type_traits>

namespace Platform {

// A shared library loaded when it is first needed, not with the program (libraries that only some
// rare tasks use, and that would add their loading and relocation to every start). Its functions
// are looked up by name into typed pointers; a library or function that cannot be found leaves a
// reason instead of a crash.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* soname);
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // Sets `function` to the library's function `name`; on failure it stays null and the first
    // failure is kept.
    template <typename Function>
    void find(Function& function, const char* name) {
        static_assert(std::is_pointer_v<Function>);
        function = reinterpret_cast<Function>(symbol(name));
    }
    // Whether the library and every function asked for were found.
    bool complete() const { return m_failure.isEmpty(); }
    // Why not, when not.
    const QString& failure() const { return m_failure; }

private:
    void* symbol(const char* name);
    QString m_soname;
    void* m_handle = nullptr;
    QString m_failure;
};

} // namespace Platform
