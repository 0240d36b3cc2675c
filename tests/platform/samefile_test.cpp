// The same-file test: one file under two names (the same name, another
// spelling of the path, a hard link, a symbolic link), never a missing name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/samefile.h"
#include "tests/support/runner.h"

namespace {

// same_file gives 1 only when both names reach one existing regular file, and each row is checked
// in both argument orders.
TEST(SameFile, OneFileUnderEveryKindOfName) {
    kt::temp_dir d;
    d.write("in.txt", "the input");
    d.write("other.txt", "the input");  // equal bytes, another file
    ASSERT_EQ(::link(d.file("in.txt").c_str(), d.file("hard.txt").c_str()), 0);
    // The relative link target is resolved against the link's own directory.
    ASSERT_EQ(::symlink("in.txt", d.file("soft.txt").c_str()), 0);
    ASSERT_EQ(::symlink("gone.txt", d.file("dangling.txt").c_str()), 0);
    const std::string in = d.file("in.txt");
    struct row {
        std::string output;
        int same;
    };
    // The paths name the file directly, through ./, through a hard link and through a symlink; the
    // misses are a file with equal bytes, a missing name, a dangling link and the directory.
    const row rows[] = {
        {in, 1},
        {d.path() + "/./in.txt", 1},
        {d.file("hard.txt"), 1},
        {d.file("soft.txt"), 1},
        {d.file("other.txt"), 0},
        {d.file("missing.txt"), 0},
        {d.file("dangling.txt"), 0},  // names no file yet: writing it makes a new one
        {d.path(), 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(same_file(r.output.c_str(), in.c_str()), r.same) << r.output;
        EXPECT_EQ(same_file(in.c_str(), r.output.c_str()), r.same) << r.output << " as the input";
    }
    // A missing name does not match even itself.
    EXPECT_EQ(same_file(d.file("missing.txt").c_str(), d.file("missing.txt").c_str()), 0);
    // A null name on either side gives 0.
    EXPECT_EQ(same_file(nullptr, in.c_str()), 0);
    EXPECT_EQ(same_file(in.c_str(), nullptr), 0);
}

// refuse_same_file prints one message for the first input that is the output file, skipping nulls,
// and returns 1; here b comes before link in the list, so b is the input named.
TEST(SameFile, RefusalNamesTheFirstInputThatIsTheOutput) {
    kt::temp_dir d;
    d.write("a.txt", "a");
    d.write("b.txt", "b");
    ASSERT_EQ(::symlink("b.txt", d.file("link.txt").c_str()), 0);
    const std::string a = d.file("a.txt"), b = d.file("b.txt"), link = d.file("link.txt");

    testing::internal::CaptureStderr();
    EXPECT_EQ(refuse_same_file(link.c_str(), {a.c_str(), nullptr, b.c_str(), link.c_str()}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The output file " + link + " is the same file as the input " + b + "; nothing was written.\n");

    testing::internal::CaptureStderr();
    // Both a std::string vector and a list of C strings are accepted, and neither refusal here
    // prints anything.
    EXPECT_EQ(refuse_same_file(d.file("new.txt").c_str(), std::vector<std::string>{a, b}), 0);
    EXPECT_EQ(refuse_same_file(a.c_str(), std::vector<std::string>{}), 0);
    EXPECT_EQ(refuse_same_file(a.c_str(), {b.c_str(), nullptr}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    // With inputs b then a, a is the first match, and the message names it both as output and as
    // input.
    EXPECT_EQ(refuse_same_file(a.c_str(), std::vector<std::string>{b, a}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The output file " + a + " is the same file as the input " + a + "; nothing was written.\n");
}

}  // namespace
