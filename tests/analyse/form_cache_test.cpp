// The cache of tagging results: a form met again gets what the tagger gave
// it the first time, and only tokens without any tag are cached.
#include <gtest/gtest.h>

#include <string>

#include "analyse/form_cache.h"
#include "corpus/token.h"
#include "tests/support/records.h"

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

}  // namespace
