// Renaming without replacing: within a directory and onto another file system.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "tests/support/other_device.h"
#include "tests/support/runner.h"

namespace {

TEST(RenameNoreplace, MovesAFileButNeverOverAnother) {
    kt::temp_dir d;
    d.write("a", "first");
    d.write("b", "second");
    EXPECT_EQ(rename_noreplace(d.file("a").c_str(), d.file("b").c_str()), -1);
    EXPECT_EQ(d.read("a"), "first");
    EXPECT_EQ(d.read("b"), "second");
    EXPECT_EQ(rename_noreplace(d.file("a").c_str(), d.file("c").c_str()), 0);
    EXPECT_FALSE(d.exists("a"));
    EXPECT_EQ(d.read("c"), "first");
    EXPECT_EQ(rename_noreplace(d.file("missing").c_str(), d.file("d").c_str()), -1);
    EXPECT_FALSE(d.exists("d"));
}

TEST(RenameNoreplace, MovesOntoAnotherFileSystem) {
    kt::temp_dir d;
    kt::other_device_dir other(d);
    if (other.path().empty()) GTEST_SKIP() << "no second file system";
    std::string big(300000, 'x');
    big.back() = 'z';
    d.write("a", big);
    EXPECT_EQ(rename_noreplace(d.file("a").c_str(), other.file("a").c_str()), 0);
    EXPECT_FALSE(d.exists("a"));
    EXPECT_EQ(other.read("a"), big);

    // Not over an existing file there either; both stay as they were.
    d.write("b", "mine");
    EXPECT_EQ(rename_noreplace(d.file("b").c_str(), other.file("a").c_str()), -1);
    EXPECT_EQ(d.read("b"), "mine");
    EXPECT_EQ(other.read("a"), big);
    // Only a file is moved so.
    std::filesystem::create_directory(d.file("dir"));
    EXPECT_EQ(rename_noreplace(d.file("dir").c_str(), other.file("dir").c_str()), -1);
    EXPECT_TRUE(d.exists("dir"));
    EXPECT_FALSE(other.exists("dir"));
}

}  // namespace
