// The cache of tagging results: a form met again gets what the tagger gave
// it the first time, and only tokens without any tag are cached.
#include <gtest/gtest.h>

#include <string>

#include "analyse/form_cache.h"
#include "corpus/token.h"
#include "tests/support/records.h"
#include "tests/support/runner.h"
#include "tests/support/utf16.h"
#include "text/files.h"

namespace {

// prefix followed by the decimal n, as "F12".
std::string numbered(const char* prefix, int n) {
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

struct tagged {
    std::string tags;
    std::string user_code;
};

// A tagger that gives each new form the tags "F<n>/<n>" and "X" and, for
// forms that begin with "c", the user code "KA1"; it counts its calls.
struct counting_tagger {
    int calls = 0;
    bool operator()(token* t) {
        ++calls;
        kt::set_ustr(t->tags[0], kt::u16_of(numbered("F", calls)));
        t->probs[0] = static_cast<std::uint8_t>(calls);
        kt::set_ustr(t->tags[1], u"X");
        if (t->wordform[0] != u'c') return false;
        kt::set_ustr(t->user_code, u"KA1");
        return true;
    }
};

tagged tag_one(form_cache& cache, counting_tagger& tagger, std::u16string_view form, std::u16string_view code,
               std::u16string_view slot3 = u"") {
    token_ptr t{new_token()};
    kt::set_ustr(t->wordform, form);
    kt::set_ustr(t->user_code, code);
    kt::set_ustr(t->tags[3], slot3);
    cache.tag(t.get(), tagger);
    return {kt::tags_of(*t), kt::u8(t->user_code)};
}

TEST(FormCache, AFormMetAgainGetsTheFirstResult) {
    form_cache cache;
    counting_tagger tagger;
    const struct {
        std::u16string form, code;
        std::string tags, user_code;
        int calls;  // tagger calls so far
    } steps[] = {
        {u"cat", u"*KD", "F1/1 X", "KA1", 1},
        {u"cat", u"ZZZ", "F1/1 X", "KA1", 1},  // from the cache, the code with it
        {u"dog", u"*KD", "F2/2 X", "*KD", 2},  // the tagger set no code
        {u"dog", u"ZZZ", "F2/2 X", "ZZZ", 2},  // nor does the cache
        {u"do", u"*KD", "F3/3 X", "*KD", 3},   // a prefix is another form
        {u"dogs", u"*KD", "F4/4 X", "*KD", 4},
        {u"cat", u"*KD", "F1/1 X", "KA1", 4},
    };
    for (const auto& s : steps) {
        tagged r = tag_one(cache, tagger, s.form, s.code);
        EXPECT_EQ(r.tags, s.tags) << kt::u8(s.form);
        EXPECT_EQ(r.user_code, s.user_code) << kt::u8(s.form);
        EXPECT_EQ(tagger.calls, s.calls) << kt::u8(s.form);
    }
}

TEST(FormCache, AFormOfEachLengthIsFoundAgain) {
    // Lengths on both sides of the forms held in a table's place itself.
    form_cache cache;
    counting_tagger tagger;
    for (std::size_t length = 1; length <= 14; ++length) {
        SCOPED_TRACE(length);
        const std::u16string form(length, u'a');
        std::u16string other = form;
        other.back() = u'b';
        const int calls = tagger.calls;
        tagged first = tag_one(cache, tagger, form, u"*KD");
        EXPECT_EQ(tag_one(cache, tagger, form, u"*KD").tags, first.tags);
        EXPECT_EQ(tagger.calls, calls + 1) << "met again";
        EXPECT_NE(tag_one(cache, tagger, other, u"*KD").tags, first.tags);
        EXPECT_EQ(tagger.calls, calls + 2) << "the last unit differs";
    }
}

TEST(FormCache, ATokenWithAnyTagIsNeitherCachedNorServed) {
    form_cache cache;
    counting_tagger tagger;
    tag_one(cache, tagger, u"cat", u"*KD", u"OLD");
    EXPECT_EQ(tagger.calls, 1);
    tagged r = tag_one(cache, tagger, u"cat", u"*KD");
    EXPECT_EQ(tagger.calls, 2) << "the first result was not kept";
    EXPECT_EQ(r.tags, "F2/2 X");
    r = tag_one(cache, tagger, u"cat", u"*KD", u"OLD");
    EXPECT_EQ(tagger.calls, 3) << "a token with a tag goes to the tagger";
    r = tag_one(cache, tagger, u"cat", u"*KD");
    EXPECT_EQ(tagger.calls, 3);
    EXPECT_EQ(r.tags, "F2/2 X");
}

TEST(FormCache, ManyForms) {
    form_cache cache;
    counting_tagger tagger;
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < 5000; ++k) {
            tagged r = tag_one(cache, tagger, kt::u16_of(numbered("w", k)), u"*KD");
            std::string expected = numbered("F", k + 1);
            if ((k + 1) % 256 != 0) expected += numbered("/", (k + 1) % 256);
            expected += " X";
            ASSERT_EQ(r.tags, expected);
        }
    EXPECT_EQ(tagger.calls, 5000);
}

TEST(FormCache, ACacheSizedForAShortInputStopsKeepingFormsWhenFull) {
    // A cache told its input is short holds less: once full, new forms go
    // to the tagger every time they come, met again or not, and every line
    // is tagged as before. The tagger names each form's tags after the form.
    std::string file;
    for (int round = 0; round < 2; ++round)
        for (int n = 0; n < 3000; ++n)
            file += "s1 w" + std::to_string(n) + " f" + std::to_string(n) + "\tK \n";
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file(file));
    int calls = 0;
    auto by_form = [&](token* u) {
        ++calls;
        std::u16string tag = u"T";
        tag += kt::u16(u->wordform).substr(1, 7);
        kt::set_ustr(u->tags[0], tag);
        u->probs[0] = static_cast<std::uint8_t>(u->wordform[1]);
        kt::set_ustr(u->tags[1], u"X");
        return false;
    };
    for (const std::uintmax_t input_bytes : {std::uintmax_t{0}, std::uintmax_t{100}}) {
        SCOPED_TRACE(input_bytes);
        calls = 0;
        stream in = open_unicode_input(dir.file("in.txt").c_str());
        stream out = create_unicode_output(dir.file("out.txt").c_str());
        form_cache cache{input_bytes};
        token_ptr t{new_token()};
        ASSERT_EQ(cache.tag_stream(in, out, t.get(), by_form), 0);
        close_stream(in);
        close_stream(out);
        std::string expected;
        for (int round = 0; round < 2; ++round)
            for (int n = 0; n < 3000; ++n) {
                const std::string digits = std::to_string(n);
                expected += "s1 w" + digits + " f" + digits + "\tK T" + digits + "/" +
                            std::to_string(static_cast<unsigned char>(digits[0])) + " X\n";
            }
        EXPECT_EQ(kt::unicode_text(dir.read("out.txt")), expected);
        if (input_bytes == 0)
            EXPECT_EQ(calls, 3000);
        else
            EXPECT_GT(calls, 3000) << "the pool filled before the first round's end";
    }
}

// The token lines of a file through tag_stream, and the same file read into
// records, tagged through tag() and written with write_token: the same bytes
// and the same tagger calls, whether a line is answered in place or not.
TEST(FormCache, LinesAnsweredInPlaceAreTheLinesOfTheRecords) {
    const std::string e99(99, 'e'), e100(100, 'e');
    const std::string files[] = {
        // Plain untagged lines: the first of a form goes to the tagger, the
        // others are answered, with the cached code or their own.
        "s1 w1 cat\t*KD \ns1 w2 dog\t*KD \ns1 w3 cat\tZZ \ns1 w4 dog\tZ \ns1 w5 dog\t \n"
        "s1 w6 cats\tABC \ns1 w7 ca\t*KD \n",
        // Tagged lines pass, comment lines are passed over.
        "/ head\ns1 w1 cat\tKA1 NN/5 JJ\ns1 w2 cat\t*KD \n<p>\ns1 w3 cat\tK NN/255\ns1 w4 cat\t*KD \n",
        // Lines that are not plain are read into records; their forms are
        // cached all the same and answer later plain lines, and the other way round.
        "s12345678 w1 dog\t*KD \ns1 w2 dog\t*KD \ns1 w3 dog\t*KD  \ns1 w4 " + e100 + "\t*KD \ns1 w5 " + e99 +
            "\t*KD \ns1 w6 cow\t*KD \ns1 w7 cow\tLONG \ns1 w8 cow\t*KD",
        // Many more answered lines than the output's buffer holds, with
        // tagged lines and new forms between them: the buffer fills in the
        // middle of runs and of answers.
        [] {
            std::string text;
            for (int n = 0; n < 6000; ++n) {
                text += "s1 w" + std::to_string(n) + " " + std::string(1 + n % 13, static_cast<char>('a' + n % 5)) +
                        "\t*KD \n";
                if (n % 101 == 0) text += "s1 w0 tagged\tNN/3\n";
                if (n % 37 == 0) text += "s1 w0 new" + std::to_string(n) + "\tK \n";
            }
            return text;
        }(),
        // Forms that share their first units, of every length up to 99.
        [] {
            std::string text;
            for (int round = 0; round < 2; ++round)
                for (int n = 1; n <= 99; ++n)
                    text += "s2 w" + std::to_string(n) + " c" + std::string(n - 1, 'a') + "\tK \n";
            return text;
        }(),
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        kt::temp_dir dir;
        dir.write("in.txt", kt::unicode_file(file));
        counting_tagger in_place, by_record;
        {
            stream in = open_unicode_input(dir.file("in.txt").c_str());
            stream out = create_unicode_output(dir.file("lines.txt").c_str());
            form_cache cache;
            token_ptr t{new_token()};
            ASSERT_EQ(cache.tag_stream(in, out, t.get(), in_place), 0);
            close_stream(in);
            close_stream(out);
        }
        {
            stream in = open_unicode_input(dir.file("in.txt").c_str());
            stream out = create_unicode_output(dir.file("records.txt").c_str());
            form_cache cache;
            token_ptr t{new_token()};
            while (read_token(t.get(), in)) {
                if (t->tags[0][0] == 0) cache.tag(t.get(), by_record);
                ASSERT_EQ(write_token(t.get(), out), 0);
            }
            close_stream(in);
            close_stream(out);
        }
        EXPECT_EQ(kt::unicode_text(dir.read("lines.txt")), kt::unicode_text(dir.read("records.txt")));
        EXPECT_EQ(in_place.calls, by_record.calls);
    }
    // One file seen whole.
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file(files[0]));
    stream in = open_unicode_input(dir.file("in.txt").c_str());
    stream out = create_unicode_output(dir.file("out.txt").c_str());
    form_cache cache;
    counting_tagger tagger;
    token_ptr t{new_token()};
    ASSERT_EQ(cache.tag_stream(in, out, t.get(), tagger), 0);
    close_stream(in);
    close_stream(out);
    EXPECT_EQ(kt::unicode_text(dir.read("out.txt")),
              "s1 w1 cat\tKA1 F1/1 X\ns1 w2 dog\t*KD F2/2 X\ns1 w3 cat\tKA1 F1/1 X\ns1 w4 dog\tZ F2/2 X\n"
              "s1 w5 dog\t F2/2 X\ns1 w6 cats\tKA1 F3/3 X\ns1 w7 ca\tKA1 F4/4 X\n");
}

TEST(FormCache, ALineWhoseTagsNoResultHoldsIsWrittenFromItsRecord) {
    // A tagger that leaves an empty slot before a filled one: nothing is
    // cached, and each line is written as write_token writes the record,
    // its numbers and user code included.
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file("s1 w1 cat\tAB \ns22 w333 cat\t \ns4444 w5 dog\tK \n"));
    stream in = open_unicode_input(dir.file("in.txt").c_str());
    stream out = create_unicode_output(dir.file("out.txt").c_str());
    form_cache cache;
    token_ptr t{new_token()};
    int calls = 0;
    auto holed = [&](token* u) {
        ++calls;
        kt::set_ustr(u->tags[0], u"NN");
        u->probs[0] = 7;
        kt::set_ustr(u->tags[2], u"JJ");
        return false;
    };
    ASSERT_EQ(cache.tag_stream(in, out, t.get(), holed), 0);
    close_stream(in);
    close_stream(out);
    EXPECT_EQ(kt::unicode_text(dir.read("out.txt")),
              "s1 w1 cat\tAB NN/7\ns22 w333 cat\t NN/7\ns4444 w5 dog\tK NN/7\n");
    EXPECT_EQ(calls, 3);
}

TEST(FormCache, ATaggerToldASlotTagsTheFormAskedForInIt) {
    // A tagger that takes the slot uses what ahead kept for the form there:
    // a slot must name the form being tagged, in every run of the file.
    std::string file;
    for (int n = 0; n < 300; ++n) {
        file += "s1 w" + std::to_string(n) + " f" + std::to_string(n % 97) + "\t*KD \n";
        if (n % 7 == 0) file += "s1 w" + std::to_string(n) + " g" + std::to_string(n) + "\tNN/4\n";
        if (n % 50 == 0) file += "s1 w" + std::to_string(n) + " " + std::string(100, 'h') + "\t*KD \n";
        if (n % 60 == 0) file += "s123456789 w" + std::to_string(n) + " k" + std::to_string(n) + "\t*KD \n";
    }
    kt::temp_dir dir;
    dir.write("in.txt", kt::unicode_file(file));
    auto run = [&](const char* name, bool with_slots) {
        stream in = open_unicode_input(dir.file("in.txt").c_str());
        stream out = create_unicode_output(dir.file(name).c_str());
        form_cache cache;
        token_ptr t{new_token()};
        std::u16string kept[form_cache::run_size];
        unsigned asked = 0, told = 0;
        counting_tagger tagger;
        auto ahead = [&](unsigned slot, const unit* form) {
            ASSERT_LT(slot, form_cache::run_size);
            if (form != nullptr) {
                kept[slot] = kt::u16(form);
                asked = slot + 1;
            } else {
                EXPECT_LT(slot, asked) << "a second step for a slot asked for";
            }
        };
        auto slotted = [&](token* u, unsigned slot) {
            if (slot != form_cache::no_slot) {
                ++told;
                EXPECT_EQ(kept[slot], kt::u16(u->wordform));
            }
            return tagger(u);
        };
        const int result =
            with_slots ? cache.tag_stream(in, out, t.get(), slotted, ahead) : cache.tag_stream(in, out, t.get(), tagger);
        EXPECT_EQ(result, 0);
        close_stream(in);
        close_stream(out);
        if (with_slots) {
            EXPECT_GT(told, 0u);
        }
    };
    run("slots.txt", true);
    run("plain.txt", false);
    EXPECT_EQ(dir.read("slots.txt"), dir.read("plain.txt"));
}

}  // namespace
