// tests/support/append_only.h: a directory in which files can be made but none
// removed or renamed (the append-only attribute), for the paths where a
// program's last step, deleting or renaming a file, fails.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace kt {

// Sets the attribute on the directory for the object's lifetime. ok() is false
// when the file system or the process's rights do not allow it.
class append_only_dir {
public:
    explicit append_only_dir(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY)) {
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags_) != 0) return;
        int on = flags_ | FS_APPEND_FL;
        ok_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &on) == 0;
    }
    ~append_only_dir() {
        if (ok_) ::ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
        if (fd_ >= 0) ::close(fd_);
    }
    append_only_dir(const append_only_dir&) = delete;
    append_only_dir& operator=(const append_only_dir&) = delete;
    bool ok() const { return ok_; }

private:
    int fd_;
    int flags_ = 0;
    bool ok_ = false;
};

}  // namespace kt
