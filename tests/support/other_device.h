// tests/support/other_device.h: a directory on another file system.
//
//   kt::temp_dir dir;
//   kt::other_device_dir other(dir);
//   if (other.path().empty()) GTEST_SKIP() << "no second file system";
//
// The directory is made under /dev/shm (a tmpfs on Linux) and kept only when
// it lies on another device than the given directory; it is removed with its
// contents when the object goes. run_with_small_fs gives a program a file
// system that fills up.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// Runs a built program as kt::run does, with a file system of only 8 KiB (or
// of the tmpfs mount options given) mounted at dir/small for this run alone (a
// private mount namespace, gone when the program ends); what it holds then is
// copied to dir/small-after. Status 77 when the machine does not allow it.
inline run_result run_with_small_fs(const std::string& name, const std::vector<std::string>& args,
                                    const temp_dir& dir, const std::string& options = "size=8k") {
    std::vector<std::string> sh_args = {
        "-c",
        "mkdir -p small small-after && exec unshare -m sh -c "
        "'mount -t tmpfs -o " + options + " tmpfs small 2>/dev/null || exit 77; \"$@\"; s=$?; "
        "cp small/* small-after/ 2>/dev/null; exit $s' sh \"$@\"",
        "sh", program(name)};
    sh_args.insert(sh_args.end(), args.begin(), args.end());
    run_result r = run("/bin/sh", sh_args, dir);
    if (r.status != 0 && r.err.find("unshare:") != std::string::npos) r.status = 77;
    return r;
}

}  // namespace kt
