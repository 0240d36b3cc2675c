// tests/support/other_device.h: a directory on another file system.
//
//   kt::temp_dir dir;
//   kt::other_device_dir other(dir);
//   if (other.path().empty()) GTEST_SKIP() << "no second file system";
//
// The directory is made under /dev/shm (a tmpfs on Linux) and kept only when
// it lies on another device than the given directory; it is removed with its
// contents when the object goes.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/runner.h"

namespace kt {

class other_device_dir {
public:
    explicit other_device_dir(const temp_dir& here) {
        struct stat a {}, b {};
        char name[] = "/dev/shm/kel-other-XXXXXX";
        if (stat(here.path().c_str(), &a) != 0 || mkdtemp(name) == nullptr) return;
        if (stat(name, &b) != 0 || a.st_dev == b.st_dev) {
            rmdir(name);
            return;
        }
        path_ = name;
    }
    ~other_device_dir() {
        if (!path_.empty()) std::filesystem::remove_all(path_);
    }
    other_device_dir(const other_device_dir&) = delete;
    other_device_dir& operator=(const other_device_dir&) = delete;

    // Empty when the machine has no second file system to offer.
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    std::string read(const std::string& name) const {
        std::ifstream f(file(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

}  // namespace kt
