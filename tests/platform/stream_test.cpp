// The stream registry: buffered bytes, stepping back, rewinding, and handles
// that outlive close_all_streams.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>

#include "platform/stream.h"
#include "tests/support/runner.h"
#include "tests/text/in_child.h"

namespace {

TEST(Stream, WritesAndReadsBackBytes) {
    kt::temp_dir d;
    stream out = open_stream(d.file("a").c_str(), "wb");
    ASSERT_TRUE(out);
    // 200000 bytes is more than the 64 KiB buffer, so both the write and the read-back cross
    // buffer boundaries.
    std::string big(200000, 'x');
    big[0] = 'a';
    big.back() = 'z';
    EXPECT_EQ(stream_write(big.data(), 1, big.size(), out), big.size());
    EXPECT_EQ(close_stream(out), 0);
    EXPECT_EQ(d.read("a"), big);

    stream in = open_stream(d.file("a").c_str(), "rb");
    ASSERT_TRUE(in);
    EXPECT_EQ(stream_getc(in), 'a');
    // A step back returns 0 when it works, and 1 when it would go before the start of the file.
    EXPECT_EQ(stream_seek_back(in, 1), 0);
    EXPECT_EQ(stream_getc(in), 'a');
    // The failed step leaves the position after 'a', so the next read takes the remaining size-1
    // bytes.
    EXPECT_EQ(stream_seek_back(in, 2), 1) << "before the start of the file";
    std::string rest(big.size() - 1, '\0');
    EXPECT_EQ(stream_read(rest.data(), 1, rest.size(), in), rest.size());
    EXPECT_EQ(rest.back(), 'z');
    // At the end getc gives -1 and the end-of-file flag is set.
    EXPECT_EQ(stream_getc(in), -1);
    EXPECT_EQ(stream_eof(in), 1);
    // Stepping back 70000 from the end lands at offset 130000, which is an 'x', and reading goes
    // on past the end-of-file state.
    EXPECT_EQ(stream_seek_back(in, 70000), 0) << "back across a buffer boundary";
    EXPECT_EQ(stream_getc(in), 'x');
    // Rewind returns to offset 0.
    EXPECT_EQ(stream_rewind(in), 0);
    EXPECT_EQ(stream_getc(in), 'a');
    EXPECT_EQ(close_stream(in), 0);
}

// Handles kept after close_all_streams stay usable values, but every call on them fails: -1 from
// getc and putc, 1 from seek_back and close.
TEST(Stream, HandlesFailCleanlyAfterCloseAll) {
    kt::temp_dir d;
    d.write("in", "abc");
    stream in = open_stream(d.file("in").c_str(), "rb");
    stream out = open_stream(d.file("out").c_str(), "wb");
    ASSERT_TRUE(in);
    ASSERT_TRUE(out);
    EXPECT_EQ(stream_putc('q', out), 'q');
    close_all_streams();
    EXPECT_EQ(open_stream_count(), 0);
    // The one buffered byte is written out before the stream is dropped.
    EXPECT_EQ(d.read("out"), "q") << "close_all_streams writes out what was buffered";
    EXPECT_EQ(stream_getc(in), -1);
    EXPECT_EQ(stream_putc('x', out), -1);
    EXPECT_EQ(stream_seek_back(in, 1), 1);
    EXPECT_EQ(close_stream(in), 1);
    EXPECT_EQ(close_stream(out), 1);
    // A new stream reusing the slot is not reached through an old handle.
    stream again = open_stream(d.file("in").c_str(), "rb");
    ASSERT_TRUE(again);
    // The new handle compares unequal to the old one, and the old one still reads nothing.
    EXPECT_NE(again, in);
    EXPECT_EQ(stream_getc(in), -1);
    EXPECT_EQ(stream_getc(again), 'a');
    EXPECT_EQ(close_stream(again), 0);
}

// A missing file is refused, and a directory is refused for both reading and writing.
TEST(Stream, RefusesMissingFilesAndDirectories) {
    kt::temp_dir d;
    EXPECT_FALSE(open_stream(d.file("missing").c_str(), "rb"));
    EXPECT_FALSE(open_stream(d.path().c_str(), "rb"));
    EXPECT_FALSE(open_stream(d.path().c_str(), "wb"));
}

// /dev/full opens, but its writes fail; the byte sits in the buffer until close, which then
// returns 1.
TEST(Stream, FullDiskFailsTheWriteOrTheClose) {
    stream out = open_stream("/dev/full", "wb");
    ASSERT_TRUE(out);
    stream_putc('a', out);
    EXPECT_EQ(close_stream(out), 1);
}

TEST(Stream, WritesAfterAFailedWriteOutFail) {
    stream out = open_stream("/dev/full", "wb");
    ASSERT_TRUE(out);
    std::string block(40000, 'x');
    // The first 40000 bytes fit in the 64 KiB buffer, so the full count is taken.
    EXPECT_EQ(stream_write(block.data(), 1, block.size(), out), block.size()) << "still in the buffer";
    // 80000 bytes overflow the buffer, and writing it out to /dev/full fails, so fewer bytes are
    // counted and the error flag is set.
    EXPECT_LT(stream_write(block.data(), 1, block.size(), out), block.size()) << "the buffer could not be written out";
    EXPECT_EQ(stream_error(out), 1);
    // The error sticks: later writes take nothing, even ones that would fit.
    EXPECT_EQ(stream_write("a", 1, 1, out), 0u) << "small writes fail too, though the buffer has room";
    close_stream(out);
}

// One write that completes several pieces of the buffer (64 KiB) leaves the
// same bytes in the file, takes the same count of bytes and fails the same way
// as the same bytes written a little at a time, under a limit on the size of
// the file (the write that crosses it fails) or without one, whatever the
// buffer held before.
TEST(Stream, AWriteOfManyPiecesFailsAsSmallWritesDo) {
    // Each byte depends on its offset mod 23 and on which 64 KiB piece holds it, so a misplaced
    // piece changes the file; offset 65536 gives 'a'+9+1, which is 'k'.
    std::string data(5 * 65536 + 7, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23 + i / 65536);
    // Writes `before` bytes, then data in steps of `step` bytes, under `limit`;
    // prints the bytes of data taken, the error flag and the close result.
    auto run = [&](const kt::temp_dir& d, std::size_t before, std::size_t step, rlim_t limit) {
        kt::child_result r = kt::in_child([&] {
            // With SIGXFSZ ignored, a write past the size limit fails with an error instead of
            // killing the child.
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limits are both `limit` bytes.
            struct rlimit size_limit = {limit, limit};
            // Distinct exit codes mark the failed setup step; no line is then printed, so the
            // result comparison fails.
            if (::setrlimit(RLIMIT_FSIZE, &size_limit) != 0) return 99;
            stream out = open_stream(d.file("out").c_str(), "wb");
            if (!out) return 98;
            std::string lead(before, '#');
            if (stream_write(lead.data(), 1, before, out) != before) return 97;
            std::size_t taken = 0;
            // The last step is shortened to the bytes left.
            for (std::size_t at = 0; at < data.size(); at += step)
                taken += stream_write(data.data() + at, 1, std::min(step, data.size() - at), out);
            int error = stream_error(out);
            std::printf("%zu %d %d", taken, error, close_stream(out));
            return 0;
        });
        // Both runs reuse d, and "wb" truncates out, so each run returns its printed line and the
        // file it left.
        return std::pair{r.out, d.read("out")};
    };
    // No lead, a few bytes, and exactly one buffer's worth, which puts data on a buffer boundary.
    for (std::size_t before : {std::size_t{0}, std::size_t{3}, std::size_t{65536}}) {
        const std::string all = std::string(before, '#') + data;
        // The limits fall inside the first buffer, inside the second, exactly at two buffers and
        // one past, further in, at the total, one below it, and no limit at all.
        for (rlim_t limit : {rlim_t{100}, rlim_t{70000}, rlim_t{131072}, rlim_t{131073}, rlim_t{300000},
                             rlim_t{all.size()}, rlim_t{all.size() - 1}, RLIM_INFINITY}) {
            SCOPED_TRACE(std::to_string(before) + " before, limit " + std::to_string(limit));
            kt::temp_dir d;
            // One write of all the data is compared with writes of 1000 bytes each.
            auto [whole, whole_file] = run(d, before, data.size(), limit);
            auto [steps, steps_file] = run(d, before, 1000, limit);
            // Everything up to the limit reaches the file, lead included, even when the write that
            // crosses the limit fails.
            EXPECT_EQ(whole_file, all.substr(0, std::min<std::size_t>(limit, all.size())));
            EXPECT_EQ(steps_file, whole_file);
            EXPECT_EQ(steps, whole);
            // When nothing crosses the limit, every byte is taken, the error flag is 0 and close
            // returns 0.
            if (limit >= all.size()) {
                EXPECT_EQ(whole, std::to_string(data.size()) + " 0 0");
            }
        }
    }
}

// Room in the buffer is given exactly where stream_write would put the bytes
// straight there, and bytes put in it and taken go out with the rest.
TEST(Stream, RoomInTheWriteBuffer) {
    kt::temp_dir d;
    stream out = open_stream(d.file("f").c_str(), "wb");
    std::size_t n = 0;
    // stream_room hands out free write-buffer space only once the stream has written something.
    EXPECT_EQ(stream_room(out, 4), nullptr) << "nothing written yet";
    EXPECT_EQ(stream_write("ab", 1, 2, out), 2u);
    unsigned char* room = stream_room(out, 4);
    ASSERT_NE(room, nullptr);
    // Four bytes are copied in but only two are committed, so "XX" is overwritten by the next
    // write ('e' follows "cd").
    std::memcpy(room, "cdXX", 4);
    stream_commit(out, 2);
    EXPECT_EQ(stream_write("e", 1, 1, out), 1u);
    EXPECT_EQ(stream_room(out, 0), nullptr);
    // Five bytes are buffered, so 65536 more cannot fit but 65536-5 fills the buffer exactly.
    EXPECT_EQ(stream_room(out, 1 << 16), nullptr) << "more than the buffer has left";
    EXPECT_NE(stream_room(out, (1 << 16) - 5), nullptr);
    EXPECT_EQ(close_stream(out), 0);
    EXPECT_EQ(stream_room(out, 4), nullptr) << "dead handle";
    EXPECT_EQ(d.read("f"), "abcde");

    stream reading = open_stream(d.file("f").c_str(), "rb");
    EXPECT_EQ(stream_getc(reading), 'a');
    // After one getc, stream_buffered gives a pointer to the read buffer and sets n.
    EXPECT_EQ(stream_buffered(reading, &n) != nullptr, true);
    EXPECT_EQ(stream_room(reading, 1), nullptr) << "a stream that reads";
    close_stream(reading);

    stream full = open_stream("/dev/full", "wb");
    std::string block(40000, 'x');
    stream_write(block.data(), 1, block.size(), full);
    stream_write(block.data(), 1, block.size(), full);
    // Once the buffer has failed to go out, no room is given.
    EXPECT_EQ(stream_room(full, 1), nullptr) << "after a failed write";
    close_stream(full);
}

TEST(Stream, AppendKeepsWhatWasThere) {
    kt::temp_dir d;
    d.write("f", "ab");
    // Mode "a" writes after the existing bytes.
    stream out = open_stream(d.file("f").c_str(), "a");
    ASSERT_TRUE(out);
    stream_putc('c', out);
    EXPECT_EQ(close_stream(out), 0);
    EXPECT_EQ(d.read("f"), "abc");
}

// stream_gets keeps the line feed; a last line without one comes back as it is, then null at the
// end.
TEST(Stream, GetsKeepsTheLineFeed) {
    kt::temp_dir d;
    d.write("f", "one\ntwo");
    stream in = open_stream(d.file("f").c_str(), "r");
    char buf[16];
    ASSERT_NE(stream_gets(buf, sizeof buf, in), nullptr);
    EXPECT_STREQ(buf, "one\n");
    ASSERT_NE(stream_gets(buf, sizeof buf, in), nullptr);
    EXPECT_STREQ(buf, "two");
    EXPECT_EQ(stream_gets(buf, sizeof buf, in), nullptr);
    close_stream(in);
}

}  // namespace
