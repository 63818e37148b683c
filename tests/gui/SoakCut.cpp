// A cut at a named moment of an export's finish, for the soak: loaded into the
// program with LD_PRELOAD, it ends the process with SIGKILL right before or
// right after the one call ORVANTA_SOAK_CUT names, so that the moment is the
// same whatever the machine's speed. A kill keeps every call that returned.
//
//   ORVANTA_SOAK_CUT=WHEN-CALL:END   WHEN before or after; CALL rename (its
//                                    new name) or unlink (its name); END how
//                                    that name ends ("/items.csv", ".walk")
//   ORVANTA_SOAK_CUT_MARK=FILE       written, naming the call, before the kill,
//                                    so that the soak tells its cut from a crash
//   ORVANTA_SOAK_CUT_STOP=1          SIGSTOP in place of SIGKILL: the program
//                                    waits there for SIGCONT, then goes on
//
// Only the export's own process cuts: the browser engine's helpers inherit the
// variables but never rename or remove these names.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

enum class TWhen { None, Before, After };

struct TCut {
    TWhen When = TWhen::None;
    char Call[16] = {};
    const char* End = nullptr;
};

TCut Parse() {
    TCut Cut;
    const char* Given = std::getenv("ORVANTA_SOAK_CUT");
    if (!Given)
        return Cut;
    const char* Dash = std::strchr(Given, '-');
    const char* Colon = std::strchr(Given, ':');
    if (!Dash || !Colon || Colon < Dash || size_t(Colon - Dash - 1) >= sizeof Cut.Call)
        return Cut;
    if (std::strncmp(Given, "before-", 7) == 0)
        Cut.When = TWhen::Before;
    else if (std::strncmp(Given, "after-", 6) == 0)
        Cut.When = TWhen::After;
    std::memcpy(Cut.Call, Dash + 1, size_t(Colon - Dash - 1));
    Cut.End = Colon + 1;
    return Cut;
}

const TCut& Cut() {
    static const TCut Parsed = Parse();
    return Parsed;
}

bool Matches(const char* ACall, const char* APath) {
    const TCut& C = Cut();
    if (C.When == TWhen::None || !APath || std::strcmp(C.Call, ACall) != 0)
        return false;
    const size_t Length = std::strlen(APath);
    const size_t EndLength = std::strlen(C.End);
    return Length >= EndLength && std::strcmp(APath + Length - EndLength, C.End) == 0;
}

void CutHere(const char* ACall, const char* APath) {
    if (const char* Mark = std::getenv("ORVANTA_SOAK_CUT_MARK")) {
        const int Handle = ::open(Mark, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (Handle >= 0) {
            char Line[4096];
            const int Length =
                std::snprintf(Line, sizeof Line, "%s %s %s\n",
                              Cut().When == TWhen::Before ? "before" : "after", ACall, APath);
            if (Length > 0)
                (void)!::write(Handle, Line, size_t(std::min<int>(Length, sizeof Line - 1)));
            ::close(Handle);
        }
    }
    if (const char* Stop = std::getenv("ORVANTA_SOAK_CUT_STOP"); Stop && *Stop == '1') {
        ::kill(::getpid(), SIGSTOP);
        return;
    }
    ::kill(::getpid(), SIGKILL);
    for (;;)
        ::pause();
}

// Calls the C library's own ANext with AArguments, cutting before or after as
// asked when APath is the name looked for.
template <typename TFunction, typename... TArguments>
int Around(const char* ACall, const char* AName, const char* APath, TArguments... AArguments) {
    static const auto Next = reinterpret_cast<TFunction*>(::dlsym(RTLD_NEXT, AName));
    const bool Cutting = Matches(ACall, APath);
    if (Cutting && Cut().When == TWhen::Before)
        CutHere(ACall, APath);
    if (!Next) {
        errno = ENOSYS;
        return -1;
    }
    const int Result = Next(AArguments...);
    if (Cutting && Result == 0)
        CutHere(ACall, APath);
    return Result;
}

} // namespace

extern "C" {

int rename(const char* AFrom, const char* ATo) {
    return Around<int(const char*, const char*)>("rename", "rename", ATo, AFrom, ATo);
}

int renameat(int AFromFolder, const char* AFrom, int AToFolder, const char* ATo) {
    return Around<int(int, const char*, int, const char*)>("rename", "renameat", ATo, AFromFolder,
                                                           AFrom, AToFolder, ATo);
}

int renameat2(int AFromFolder, const char* AFrom, int AToFolder, const char* ATo, unsigned AFlags) {
    return Around<int(int, const char*, int, const char*, unsigned)>(
        "rename", "renameat2", ATo, AFromFolder, AFrom, AToFolder, ATo, AFlags);
}

int unlink(const char* APath) {
    return Around<int(const char*)>("unlink", "unlink", APath, APath);
}

int unlinkat(int AFolder, const char* APath, int AFlags) {
    return Around<int(int, const char*, int)>("unlink", "unlinkat", APath, AFolder, APath, AFlags);
}

} // extern "C"
