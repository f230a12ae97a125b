#pragma once
// What the bad-input tests need around them: a scratch folder, a user without root's powers
// (root reads and writes whatever the permission bits say), and a device that is always full.

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/support/TempDir.h"

namespace keydec::hardening {

using ScratchDir = test::TempDir;

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline bool IsRoot() { return ::geteuid() == 0; }

// Runs `body` in a child process and returns what it returned, or a text starting with
// "child:" when the child could not run it. `asNobody`: when we are root, the child first
// becomes user and group "nobody", so that permission bits apply to it.
inline std::string RunInChild(const std::function<std::string()>& body, bool asNobody) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "child: no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "child: no fork";
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string result;
        if (asNobody && IsRoot() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            result = std::string("child: cannot become nobody: ") + std::strerror(errno);
        } else {
            result = body();
        }
        const char* p = result.data();
        std::size_t left = result.size();
        while (left > 0) {
            const ssize_t n = ::write(pipeFds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        result.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status)) return "child: died";
    return result;
}

inline std::string RunUnprivileged(const std::function<std::string()>& body) {
    return RunInChild(body, true);
}

// Makes this process the owner of a user namespace of its own in which it keeps its user and
// group, so that it may make a mount namespace and mount there without being root. False when
// the system allows no namespaces to a user.
inline bool OwnUserNamespace() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER) != 0) return false;
    const auto write = [](const char* file, const std::string& text) {
        std::ofstream out(file);
        out << text;
        out.flush();
        return static_cast<bool>(out);
    };
    return write("/proc/self/setgroups", "deny") &&
           write("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           write("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

// Runs `body` in a child that sees a small empty file system (tmpfs of `bytes`) mounted on
// `dir`, in a mount namespace of its own, so that nobody else sees it and it goes away with the
// child. Another user than root gets the mount namespace through a user namespace of its own.
// Returns "child: ..." when the mount cannot be made (no namespaces for this user).
inline std::string RunWithSmallDisk(const std::filesystem::path& dir, std::size_t bytes,
                                    const std::function<std::string()>& body) {
    return RunInChild(
        [&]() -> std::string {
            if (!IsRoot() && !OwnUserNamespace())
                return std::string("child: no user namespace: ") + std::strerror(errno);
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                return std::string("child: no mount namespace: ") + std::strerror(errno);
            }
            const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
            if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
                return std::string("child: cannot mount a tmpfs: ") + std::strerror(errno);
            }
            return body();
        },
        false);
}

// A device like /dev/full (every write fails with "no space left") of our own when we may
// create one, so that a faulty writer that replaces its target cannot damage the real one.
inline std::filesystem::path FullDevice(const ScratchDir& dir) {
    const std::filesystem::path own = dir / "full";
    if (::mknod(own.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        ::chmod(own.c_str(), 0666);
        return own;
    }
    return "/dev/full";
}

inline bool IsCharDevice(const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace keydec::hardening
