// Input generator for bench/memory.sh: raw texts, token files and a small set
// of resources, all Unicode files (mark FF FE, UTF-16LE units, CR LF).
//
//   bench_kelmem_gen raw       FILE SIZE   running text for verticalise
//   bench_kelmem_gen tokens    FILE SIZE   untagged token file (kelparse, kelfind)
//   bench_kelmem_gen tagged    FILE SIZE   tagged token file (kelchain, kelsift)
//   bench_kelmem_gen markup    FILE SIZE   raw text that is one markup span of SIZE
//   bench_kelmem_gen comment   FILE SIZE   tagged token file holding one comment line of SIZE
//   bench_kelmem_gen resources DIR         lexicon.lex, affixlist.lex, parameters.txt,
//                                          defaultset.txt, rules.txt, corpus.tok, corpus.list
//   bench_kelmem_gen suite DIR [plain]     the English-like corpus of bench/corpus.sh (see
//                                          write_suite below); "plain" leaves out the word
//                                          forms and tags longer than a token record holds
//
// SIZE is a byte count with an optional suffix k, M or G (1024, 1024^2,
// 1024^3), or a token count followed by "t" (5000000t). The text is drawn
// from a fixed vocabulary with a fixed seed, so two runs give the same bytes.
// The raw text mixes words, capitals, punctuation, line ends, markup and now
// and then a long markup span, as bench/verticalise_bench.cpp does; token
// files hold markup tokens and now and then a comment line, which kelparse,
// kelfind and kelsift put back. Every tag of the vocabulary is the first tag
// of some token of corpus.tok, so the matrix that build_matrix makes from it
// knows every tag that the tagged files use.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct word {
    const char* form;
    const char* tags;  // as a lexicon writes them: TAG/PR, blank-separated
};

// Lower-case forms, as the lexicon holds them; several are ambiguous.
const word vocabulary[] = {
    {"the", "DT/99"},          {"a", "DT/99"},           {"old", "JJ/99"},
    {"market", "NN/90 VB/10"}, {"opens", "VBZ/80 NNS/20"}, {"early", "RB/60 JJ/40"},
    {"on", "IN/99"},           {"saturday", "NNP/99"},   {"farmers", "NNS/99"},
    {"bring", "VBP/70 VB/30"}, {"fresh", "JJ/99"},       {"bread", "NN/99"},
    {"and", "CC/99"},          {"to", "TO/60 IN/40"},    {"they", "PRP/99"},
    {"can", "MD/80 NN/10 VB/10"}, {"run", "VB/50 NN/50"}, {"book", "NN/60 VB/40"},
    {"light", "JJ/40 NN/40 VB/20"}, {"walked", "VBD/70 VBN/30"}, {"we", "PRP/99"},
    {"will", "MD/90 NN/10"},   {"sell", "VB/80 VBP/20"}, {"apples", "NNS/99"},
    {"from", "IN/99"},         {"hills", "NNS/99"},      {"quickly", "RB/99"},
    {"house", "NN/90 VB/10"},  {"her", "PRP$/60 PRP/40"}, {"is", "VBZ/99"},
    {"was", "VBD/99"},         {"people", "NNS/99"},     {"train", "NN/70 VB/30"},
    {"leaves", "VBZ/50 NNS/50"}, {"station", "NN/99"},   {"in", "IN/99"},
    {"morning", "NN/99"},      {"cheese", "NN/99"},      {"like", "IN/50 VB/30 VBP/20"},
    {"this", "DT/99"},         {",", "PUNC/99"},         {".", "PUNC/99"},
};
constexpr int vocabulary_size = sizeof vocabulary / sizeof vocabulary[0];
constexpr int comma = vocabulary_size - 2, full_stop = vocabulary_size - 1;

// Words no lexicon holds: suffixes of the affixlist, numbers, formulas, the rest.
const char* const unknown[] = {"walking", "painted", "1999", "42", "x2", "b12", "zorbu", "qwelt"};
constexpr int unknown_size = sizeof unknown / sizeof unknown[0];

std::uint32_t seed = 12345;
std::uint32_t next_random() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; }

// Units into a block that goes to the file when full; counts what it wrote.
class writer {
public:
    explicit writer(const std::string& name, bool mark = true) : f_(std::fopen(name.c_str(), "wb")), name_(name) {
        if (!f_) die("cannot write");
        if (mark) put(0xFEFF);
    }
    ~writer() {
        flush();
        if (std::fclose(f_) != 0) die("cannot close");
    }
    void put(char16_t u) {
        buf_.push_back(static_cast<char>(u & 0xFF));
        buf_.push_back(static_cast<char>(u >> 8));
        if (buf_.size() >= (1u << 16)) flush();
    }
    void put(const char* s) {  // 8-bit text, widened
        for (; *s; ++s) put(static_cast<char16_t>(static_cast<unsigned char>(*s)));
    }
    void put(const std::u16string& s) {
        for (char16_t u : s) put(u);
    }
    void line_end() { put(u'\r'), put(u'\n'); }
    long long bytes() const { return written_ + static_cast<long long>(buf_.size()); }

private:
    void flush() {
        if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) die("cannot write");
        written_ += static_cast<long long>(buf_.size());
        buf_.clear();
    }
    [[noreturn]] void die(const char* what) {
        std::fprintf(stderr, "bench_kelmem_gen: %s %s\n", what, name_.c_str());
        std::exit(1);
    }
    std::FILE* f_;
    std::string name_;
    std::vector<char> buf_;
    long long written_ = 0;
};

// How much to write: bytes, or tokens when `tokens` is set.
struct amount {
    long long value = 0;
    bool tokens = false;
};

bool parse_amount(const char* s, amount* a) {
    char* end = nullptr;
    long long v = std::strtoll(s, &end, 10);
    if (end == s || v <= 0) return false;
    if (*end == 't') {
        a->tokens = true;
        ++end;
    } else if (*end == 'k') {
        v <<= 10, ++end;
    } else if (*end == 'M') {
        v <<= 20, ++end;
    } else if (*end == 'G') {
        v <<= 30, ++end;
    }
    a->value = v;
    return *end == 0;
}

std::string capitalised(const char* form) {
    std::string s(form);
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// One generated token: its form and, when known, the tags of the vocabulary.
struct drawn {
    std::string form;
    const char* tags;  // nullptr for an unknown word
    bool sentence_end;
};

// The next token of a running sentence of `position` words so far.
drawn draw_token(int position) {
    if (position >= 4 && next_random() % 8 == 0) return {".", vocabulary[full_stop].tags, true};
    if (position >= 2 && next_random() % 12 == 0) return {",", vocabulary[comma].tags, false};
    if (next_random() % 16 == 0) return {unknown[next_random() % unknown_size], nullptr, false};
    const word& w = vocabulary[next_random() % comma];
    return {position == 0 ? capitalised(w.form) : std::string(w.form), w.tags, false};
}

bool done(const writer& out, const amount& a, long long tokens) {
    return a.tokens ? tokens >= a.value : out.bytes() >= a.value;
}

void write_raw(const std::string& name, const amount& a) {
    writer out(name);
    const char* const markup[] = {"<p class=a>", "</p>", "<head>", "</head>"};
    long long tokens = 0;
    while (!done(out, a, tokens)) {
        if (next_random() % 5000 == 0) {
            // A long markup span, with line ends inside.
            out.put(u'<');
            for (int i = 0; i < 20000; ++i) out.put(i % 80 == 79 ? u'\n' : u'm');
            out.put(u"> ");
            ++tokens;
            continue;
        }
        if (next_random() % 40 == 0) {
            out.put(markup[next_random() % 4]);
            out.put(u' ');
            ++tokens;
        }
        int position = 0;
        for (;;) {
            drawn d = draw_token(position++);
            // Punctuation sticks to the word before it, as in running text.
            if (d.form == "." || d.form == ",") {
                out.put(d.form.c_str());
                out.put(u' ');
            } else {
                out.put(u' ');
                out.put(d.form.c_str());
            }
            ++tokens;
            if (d.sentence_end) break;
        }
        if (next_random() % 4 == 0) out.line_end();
    }
}

// One span of markup that fills the file, line ends inside, between two words.
void write_markup(const std::string& name, const amount& a) {
    writer out(name);
    out.put("Fresh <");
    for (long long i = 0; out.bytes() < a.value; ++i) out.put(i % 80 == 79 ? u'\n' : u'm');
    out.put("> bread .");
    out.line_end();
}

// One comment line that fills the file, between two tagged tokens.
void write_comment(const std::string& name, const amount& a) {
    writer out(name);
    out.put("s00001 w001 The\t*KD DT/99");
    out.line_end();
    out.put(u'/');
    while (out.bytes() < a.value) out.put(u'c');
    out.line_end();
    out.put("s00001 w002 run\t*KD VB/50 NN/50");
    out.line_end();
    out.put("s00001 w003 .\t*KD PUNC/99");
    out.line_end();
}

// "s%05d w%03d " as the verticaliser writes it.
void put_numbers(writer& out, long long sentence, int word_no) {
    char text[40];
    std::snprintf(text, sizeof text, "s%05lld w%03d ", sentence, word_no);
    out.put(text);
}

void write_tokens(const std::string& name, const amount& a, bool tagged) {
    writer out(name);
    long long tokens = 0;
    long long sentence = 1;
    while (!done(out, a, tokens)) {
        if (next_random() % 500 == 0) {
            out.put("/ a comment line, which the rewriting tools put back");
            out.line_end();
        }
        if (next_random() % 40 == 0) {
            put_numbers(out, sentence, 0);
            out.put("<p>\t*VE NULL");
            out.line_end();
            ++tokens;
            ++sentence;
        }
        int position = 0;
        for (;;) {
            drawn d = draw_token(position);
            put_numbers(out, sentence, ++position);
            out.put(d.form.c_str());
            out.put("\t*KD ");
            if (tagged) out.put(d.tags ? d.tags : "NN/60 NNP/40");
            out.line_end();
            ++tokens;
            if (d.sentence_end || position == 999) break;
        }
        ++sentence;
    }
}

// The tagged corpus for build_matrix: every tag of every word once as the
// first (and only) tag, then sentences with one tag drawn per token.
void write_corpus(const std::string& name) {
    writer out(name);
    long long sentence = 1;
    auto put_tagged = [&](int word_no, const char* form, const std::string& tag) {
        put_numbers(out, sentence, word_no);
        out.put(form);
        out.put("\tHND ");
        out.put(tag.c_str());
        out.line_end();
    };
    auto tags_of = [](const char* tags) {
        std::vector<std::string> v;
        std::string all(tags);
        for (std::size_t p = 0; p < all.size();) {
            std::size_t blank = all.find(' ', p);
            std::string item = all.substr(p, blank == std::string::npos ? std::string::npos : blank - p);
            v.push_back(item.substr(0, item.find('/')));
            p = blank == std::string::npos ? all.size() : blank + 1;
        }
        return v;
    };
    int word_no = 0;
    for (const word& w : vocabulary)
        for (const std::string& t : tags_of(w.tags)) put_tagged(++word_no, w.form, t);
    put_tagged(++word_no, "walking", "NN");
    put_tagged(++word_no, "zorbu", "NNP");
    ++sentence;
    for (int s = 0; s < 400; ++s, ++sentence) {
        for (int position = 0;;) {
            drawn d = draw_token(position);
            std::vector<std::string> tags = tags_of(d.tags ? d.tags : "NN NNP");
            put_tagged(++position, d.form.c_str(), tags[next_random() % tags.size()]);
            if (d.sentence_end) break;
        }
    }
}

void write_text(const std::string& name, const std::vector<std::string>& lines) {
    writer out(name);
    for (const std::string& l : lines) {
        out.put(l.c_str());
        out.line_end();
    }
}

void write_resources(const std::string& dir) {
    std::vector<std::string> lexicon;
    for (int i = 0; i < vocabulary_size; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "i%06d ", i + 1);
        lexicon.push_back(std::string(id) + vocabulary[i].form + "\t" + vocabulary[i].tags);
    }
    write_text(dir + "/lexicon.lex", lexicon);
    write_text(dir + "/affixlist.lex", {"i000001 #ing\tVBG NN", "i000002 #ed\tVBD VBN", "i000003 #s\tNNS VBZ"});
    write_text(dir + "/parameters.txt", {"lexicon-1:" + dir + "/lexicon.lex", "lexicon-2:NULL",
                                         "affixlist:" + dir + "/affixlist.lex", "numberset:CD",
                                         "formulaset:CD/60 NN/40", "defaultset:NN/50 NNP/30 JJ/20"});
    write_text(dir + "/defaultset.txt", {"NN/50 NNP/30 JJ/20"});
    write_text(dir + "/rules.txt", {"/ A small rule list over the generated vocabulary.",
                                    "c ifthiswordis to", "c ifnexttaginc 1 VB", "a select TO",
                                    "c ifprevtaginc 1 MD", "c ifthistaginc VB", "a select VB",
                                    "c ifprevtaginc 1 DT", "a delete VB#",
                                    "c ifprevtaginc 1 PRP", "a delete NN#",
                                    "c ifprevtaginc 1 TO", "a deletenot VB"});
    write_corpus(dir + "/corpus.tok");
    std::FILE* list = std::fopen((dir + "/corpus.list").c_str(), "w");
    if (!list || std::fprintf(list, "%s/corpus.tok\n", dir.c_str()) < 0 || std::fclose(list) != 0) {
        std::fprintf(stderr, "bench_kelmem_gen: cannot write %s/corpus.list\n", dir.c_str());
        std::exit(1);
    }
}

// ---- The English-like suite of bench/corpus.sh ----
// A vocabulary of about 80,000 word forms made of syllables (nouns, verbs,
// adjectives and their inflections, proper nouns) and a few hundred real
// function words. Each form stands in one or more pools, a pool being a
// grammatical slot with the tag a form takes there; a form's lexicon tags are
// those of its pools. Sentences come from a small phrase grammar whose slots
// are filled by a Zipf-like draw from their pool (earlier pool members are
// more frequent).

std::uint32_t random30() { return (next_random() << 15) | next_random(); }
bool chance(int percent) { return static_cast<int>(next_random() % 100) < percent; }

struct vocabulary_table {
    std::vector<std::string> forms;
    std::vector<std::vector<std::string>> tags;  // per form, in first-use order
    std::unordered_map<std::string, int> index;

    int add(const std::string& form, const std::string& tag) {
        auto [it, fresh] = index.emplace(form, static_cast<int>(forms.size()));
        if (fresh) {
            forms.push_back(form);
            tags.emplace_back();
        }
        std::vector<std::string>& t = tags[it->second];
        bool known = false;
        for (const std::string& x : t) known = known || x == tag;
        if (!known) t.push_back(tag);
        return it->second;
    }
    bool has(const std::string& form) const { return index.count(form) != 0; }
    int at(const std::string& form) const { return index.at(form); }
};

struct word_pool {
    std::string tag;
    std::vector<int> members;
    std::vector<double> cumulative;

    void finish() {
        double sum = 0;
        cumulative.clear();
        for (std::size_t r = 0; r < members.size(); ++r) cumulative.push_back(sum += std::pow(static_cast<double>(r) + 2.7, -0.8));
    }
    int draw() const {
        double x = cumulative.back() * (random30() / static_cast<double>(1u << 30));
        std::size_t lo = 0, hi = cumulative.size() - 1;
        while (lo < hi) {
            std::size_t mid = (lo + hi) / 2;
            if (cumulative[mid] < x) lo = mid + 1; else hi = mid;
        }
        return members[lo];
    }
};

enum pool_id {
    p_dt, p_pdt, p_prps, p_subj, p_obj, p_md, p_to, p_in, p_cc, p_rb, p_ex, p_wdt, p_wp, p_wrb, p_cd, p_rp,
    p_uh, p_nn, p_nns, p_nnp, p_vb, p_vbz, p_vbd, p_vbp, p_vbg, p_vbn, p_jj, p_jjr, p_jjs, p_title,
    p_punc, p_comma, p_colon, p_lpar, p_rpar, p_quote, pool_count
};

const char* const pool_tags[pool_count] = {
    "DT", "PDT", "PRP$", "PRP", "PRP", "MD", "TO", "IN", "CC", "RB", "EX", "WDT", "WP", "WRB", "CD", "RP",
    "UH", "NN", "NNS", "NNP", "VB", "VBZ", "VBD", "VBP", "VBG", "VBN", "JJ", "JJR", "JJS", "NNP",
    "PUNC", "COMMA", "COLON", "LPAR", "RPAR", "QUOTE"};

struct fixed_words {
    pool_id pool;
    const char* forms;  // blank-separated, most frequent first
};

const fixed_words function_words[] = {
    {p_dt, "the a an this that these those some every each no any another either neither"},
    {p_pdt, "all both half"},
    {p_prps, "his her its their our my your"},
    {p_subj, "he it they we i you she one"},
    {p_obj, "him them it us me you her"},
    {p_md, "will would can could may might should must shall"},
    {p_to, "to"},
    {p_in, "of in to for on with at by from as into about like through after over between "
           "against during without before under around among that since until while because"},
    {p_cc, "and or but nor yet"},
    {p_rb, "not also so then now only just very even still here there never always often again "
           "already soon once perhaps rather quite almost"},
    {p_ex, "there"},
    {p_wdt, "which that what whatever"},
    {p_wp, "who what whom"},
    {p_wrb, "when where how why"},
    {p_cd, "one two three four five six seven eight nine ten hundred thousand million 1 2 3 10 12 20 100 "
           "1990 1999 2000 2001 2010"},
    {p_rp, "up out off down back away"},
    {p_uh, "oh yes well please"},
    {p_vbz, "is has does says goes makes"},
    {p_vbd, "was were had did said went made"},
    {p_vbp, "are have do say go make"},
    {p_vb, "be have do say go make get see"},
    {p_vbn, "been had done said gone made seen"},
    {p_vbg, "being having doing saying going making"},
    {p_title, "Mr Mrs Dr St"},
    {p_nnp, "New York Los Angeles San Francisco United States Hong Kong"},
    {p_nn, "ice cream school office room time year way day man thing woman life child world"},
    {p_jj, "high post living other new good first last long great little own old right big"},
    {p_punc, ". ? !"},
    {p_comma, ","},
    {p_colon, "; :"},
    {p_lpar, "("},
    {p_rpar, ")"},
    {p_quote, "\""},
};

// Repeated entries weigh the draw towards short, common spellings.
const char* const onsets[] = {"b", "c", "d", "f", "g", "h", "k", "l", "m", "n", "p", "r", "s", "t", "v", "w",
                              "b", "c", "d", "f", "g", "h", "l", "m", "n", "p", "r", "s", "t", "w", "j",
                              "z", "bl", "br", "cl", "cr", "dr", "fl", "fr", "gr", "pl", "pr", "sl", "sp",
                              "st", "tr", "th", "sh", "ch", "wh", "", "", "", ""};
const char* const vowels[] = {"a", "e", "i", "o", "u", "a", "e", "i", "o", "a", "e", "i", "ea", "ee", "oo", "ou",
                              "ai", "y"};
const char* const codas[] = {"", "", "", "", "n", "r", "l", "t", "d", "m", "s", "n", "r", "t", "nd", "nt",
                             "st", "ck", "ng", "ll", "rt", "x", "p", "k"};

template <std::size_t N>
const char* pick(const char* const (&list)[N]) { return list[next_random() % N]; }

std::string make_stem() {
    int syllables = chance(50) ? 1 : chance(85) ? 2 : 3;
    std::string s;
    for (int i = 0; i < syllables; ++i) s += std::string(pick(onsets)) + pick(vowels) + pick(codas);
    return s;
}

bool ends_with(const std::string& s, const char* tail) {
    std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

std::string plural(const std::string& s) {
    return ends_with(s, "s") || ends_with(s, "sh") || ends_with(s, "ch") || ends_with(s, "x") ? s + "es" : s + "s";
}
std::string without_e(const std::string& s) { return ends_with(s, "e") ? s.substr(0, s.size() - 1) : s; }

struct english {
    vocabulary_table vocabulary;
    word_pool pools[pool_count];

    void put(pool_id p, const std::string& form) { pools[p].members.push_back(vocabulary.add(form, pools[p].tag)); }

    // A stem whose forms are all new, so that every form keeps the tags of its own pools.
    template <class forms_fn>
    std::string fresh_stem(forms_fn forms_of) {
        for (;;) {
            std::string stem = make_stem();
            bool clash = false;
            for (const std::string& f : forms_of(stem)) clash = clash || vocabulary.has(f) || f.size() < 3;
            if (!clash) return stem;
        }
    }

    english() {
        for (int i = 0; i < pool_count; ++i) pools[i].tag = pool_tags[i];
        for (const fixed_words& f : function_words) {
            std::string all = f.forms;
            for (std::size_t p = 0; p < all.size();) {
                std::size_t blank = all.find(' ', p);
                if (blank == std::string::npos) blank = all.size();
                put(f.pool, all.substr(p, blank - p));
                p = blank + 1;
            }
        }
        auto noun_forms = [](const std::string& s) { return std::vector<std::string>{s, plural(s)}; };
        auto verb_forms = [](const std::string& s) {
            return std::vector<std::string>{s, plural(s), without_e(s) + "ed", without_e(s) + "ing"};
        };
        auto adjective_forms = [](const std::string& s) {
            return std::vector<std::string>{s, without_e(s) + "er", without_e(s) + "est", s + "ly"};
        };
        auto proper_forms = [](const std::string& s) { return std::vector<std::string>{capitalised(s.c_str())}; };
        // Interleaved, so that each pool's frequent members are a mix of kinds.
        for (int i = 0; i < 12000; ++i) {
            std::string n = fresh_stem(noun_forms);
            put(p_nn, n), put(p_nns, plural(n));
            if (i < 6000) {
                std::string v = fresh_stem(verb_forms);
                put(p_vb, v), put(p_vbp, v), put(p_vbz, plural(v));
                put(p_vbd, without_e(v) + "ed"), put(p_vbn, without_e(v) + "ed"), put(p_vbg, without_e(v) + "ing");
            }
            if (i < 4000) {
                std::string a = fresh_stem(adjective_forms);
                put(p_jj, a), put(p_jjr, without_e(a) + "er"), put(p_jjs, without_e(a) + "est"), put(p_rb, a + "ly");
            }
            if (i < 2000) {  // nouns that are verbs too, and -ing forms that are nouns
                std::string b = fresh_stem(verb_forms);
                put(p_nn, b), put(p_vb, b), put(p_vbp, b), put(p_nns, plural(b)), put(p_vbz, plural(b));
                put(p_vbd, without_e(b) + "ed"), put(p_vbn, without_e(b) + "ed");
                put(p_vbg, without_e(b) + "ing"), put(p_nn, without_e(b) + "ing");
            }
            if (i < 8000) put(p_nnp, proper_forms(fresh_stem(proper_forms))[0]);
        }
        for (word_pool& p : pools) p.finish();
    }
};

// One token of a generated sentence: a vocabulary form and the tag it has here.
struct sentence_token {
    int form;
    std::string tag;
};

class sentence_maker {
public:
    explicit sentence_maker(const english& e) : e_(e) {}

    std::vector<sentence_token> sentence() {
        out_.clear();
        if (chance(4)) take(p_uh), take(p_comma);
        if (chance(5)) take(p_ex), word("is"), noun_phrase(); else clause();
        if (chance(20)) take(p_comma), take(p_cc), clause();
        if (chance(8)) take(chance(50) ? p_wrb : p_in), clause();
        if (chance(5)) take(p_lpar), noun_phrase(), take(p_rpar);
        take(chance(90) ? p_punc : p_colon);
        return out_;
    }

private:
    void take(pool_id p) { out_.push_back({e_.pools[p].draw(), e_.pools[p].tag}); }
    void word(const char* form) {
        int f = e_.vocabulary.at(form);
        out_.push_back({f, e_.vocabulary.tags[f][0]});
    }
    void noun_phrase(bool object = false) {
        int r = next_random() % 100;
        if (r < 14) return take(object ? p_obj : p_subj);
        if (r < 22) {
            if (chance(15)) take(p_title);
            take(p_nnp);
            if (chance(30)) take(p_nnp);
            return;
        }
        if (r < 27) return take(p_cd), take(p_nns);
        if (r < 29 && !object) {  // a relative clause
            take(chance(75) ? p_dt : p_prps), take(p_nn), take(chance(50) ? p_wdt : p_wp);
            return verb_phrase();
        }
        if (chance(4)) take(p_pdt);
        if (chance(80)) take(chance(82) ? p_dt : p_prps);
        for (int n = chance(40) ? (chance(25) ? 2 : 1) : 0; n > 0; --n) take(chance(90) ? p_jj : chance(50) ? p_jjr : p_jjs);
        take(chance(68) ? p_nn : p_nns);
        if (chance(6)) take(p_comma), take(p_nn), take(p_cc), take(p_nn);
        if (chance(12)) take(p_in), noun_phrase(true);
    }
    void verb_phrase() {
        if (chance(8)) take(p_rb);
        int r = next_random() % 100;
        if (r < 42) {
            take(chance(40) ? p_vbz : chance(60) ? p_vbd : p_vbp);
            if (chance(70)) noun_phrase(true);
        } else if (r < 56) {
            take(p_md);
            if (chance(15)) word("not");
            take(p_vb);
            if (chance(60)) noun_phrase(true);
        } else if (r < 64) {
            take(p_vbz), take(p_to), take(p_vb);
            if (chance(60)) noun_phrase(true);
        } else if (r < 74) {
            word(chance(50) ? "is" : "was"), take(p_vbg);
            if (chance(50)) noun_phrase(true);
        } else if (r < 84) {
            word(chance(50) ? "has" : "had"), take(p_vbn);
            if (chance(20)) take(p_rp);
            if (chance(50)) noun_phrase(true);
        } else {
            word(chance(50) ? "is" : "was");
            if (chance(20)) take(p_rb);
            take(chance(85) ? p_jj : p_jjr);
        }
        for (int n = chance(45) ? (chance(30) ? 2 : 1) : 0; n > 0; --n) take(p_in), noun_phrase(true);
    }
    void clause() { noun_phrase(), verb_phrase(); }

    const english& e_;
    std::vector<sentence_token> out_;
};

const std::u16string greek = u"\u03B1\u03BB\u03C6\u03B1";              // out of the Latin range
const std::u16string cyrillic = u"\u0434\u043E\u043C";
const std::u16string devanagari[] = {u"\u0915\u093F\u0924\u093E\u092C", u"\u0915\u092E\u0930\u093E",
                                     u"\u0915\u093F\u0938\u093E\u0928"};  // the first and last split before a vowel sign

std::u16string widened(const std::string& s) {
    std::u16string u;
    for (unsigned char c : s) u.push_back(c);
    return u;
}

// A form of more than 99 units, or a tag of more than 9, when `long_fields` is set.
std::string long_form(int n) {
    std::string s;
    while (static_cast<int>(s.size()) < n) s += "supercalifragilistic";
    return s.substr(0, n);
}

// Running text of about `tokens` tokens: paragraphs in markup, sentences with
// punctuation attached, now and then numbers, formulas, words of other
// scripts, contractions, blanks of other kinds and (with long_fields) words
// longer than a token holds.
void write_suite_raw(const english& e, const std::string& name, long long tokens, bool long_fields, bool mark,
                     bool span_lines = false) {
    writer out(name, mark);
    sentence_maker maker(e);
    long long written = 0;
    int in_paragraph = 0;
    const char* const openers[] = {"<p>", "<p class=\"body\">", "<div id=x1>", "<a href=\"http://example.org/a?b=1\">"};
    const char* const closers[] = {"</p>", "</p>", "</div>", "</a>"};
    int opener = 0;
    while (written < tokens) {
        if (in_paragraph == 0) {
            if (next_random() % (span_lines ? 10 : 400) == 0) {
                // A markup span with blanks inside, or with line ends (span_lines), which end the
                // verticaliser's token line inside the span; longer than a word form with long_fields.
                out.put(u'<');
                for (int i = 0, n = long_fields ? 3000 : 90; i < n; ++i)
                    out.put(i % 30 == 29 ? (span_lines ? u'\n' : u' ') : u'm');
                out.put(u'>');
                out.line_end();
            }
            if (chance(10)) {
                out.put("<h1>");
                for (const sentence_token& t : maker.sentence()) {
                    out.put(capitalised(e.vocabulary.forms[t.form].c_str()).c_str());
                    out.put(u' ');
                    ++written;
                }
                out.put("</h1>");
                out.line_end();
            }
            opener = next_random() % 4;
            out.put(openers[opener]);
            in_paragraph = 1 + next_random() % 8;
            written += 2;
        }
        std::vector<sentence_token> s = maker.sentence();
        bool attach = true;  // no blank before the next item
        for (std::size_t i = 0; i < s.size(); ++i) {
            std::string form = e.vocabulary.forms[s[i].form];
            if (i == 0) form = capitalised(form.c_str());
            const char c = form[0];
            bool closing = form.size() == 1 && std::strchr(".,;:?!)", c);
            if (!attach && !closing) out.put(next_random() % 300 == 0 ? u'\u00A0' : next_random() % 300 == 0 ? u'\t' : u' ');
            int extra = next_random() % 1000;
            if (extra < 6 && i > 0) {  // a number kelparse's number set takes, or a formula
                char text[32];
                if (extra < 2) std::snprintf(text, sizeof text, "%u ", random30() % 100000);
                else if (extra < 4) std::snprintf(text, sizeof text, "%u.%u ", next_random() % 100, next_random() % 100);
                else std::snprintf(text, sizeof text, "%c%u ", 'a' + next_random() % 26, next_random() % 100);
                out.put(text);
                ++written;
            } else if (extra < 8) {
                out.put(extra == 6 ? greek : cyrillic);
                out.put(u' ');
                ++written;
            } else if (extra < 10) {
                out.put(devanagari[next_random() % 3]);
                out.put(u' ');
                ++written;
            } else if (extra < 11 && long_fields) {
                out.put(long_form(100 + next_random() % 200).c_str());
                out.put(u' ');
                ++written;
            }
            out.put(form.c_str());
            int tail = next_random() % 1000;
            if (tail < 6 && s[i].tag == "NN") out.put("'s");
            else if (tail < 9 && s[i].tag == "MD") out.put("n't");
            else if (tail < 12 && s[i].tag == "PRP") out.put(tail == 9 ? "'ll" : tail == 10 ? "'re" : "'d");
            else if (tail < 15 && s[i].tag == "JJ") out.put("-minded");
            attach = form == "(" || (form == "\"" && i + 1 < s.size() && chance(50));
            ++written;
        }
        if (--in_paragraph == 0) {
            out.put(closers[opener]);
            out.line_end();
        } else if (chance(15)) {
            out.line_end();
        } else {
            out.put(u' ');
        }
    }
    if (in_paragraph) out.put(closers[opener]);
    out.line_end();
}

// A tagged token file of `tokens` tokens, one tag each as a hand-tagged corpus
// has it, with markup tokens and comment lines.
void write_suite_tagged(const english& e, const std::string& name, long long tokens) {
    writer out(name);
    sentence_maker maker(e);
    long long written = 0, sentence = 1;
    while (written < tokens) {
        if (next_random() % 300 == 0) {
            out.put("/ hand-tagged text, checked once");
            out.line_end();
        }
        if (next_random() % 30 == 0) {
            put_numbers(out, sentence++, 1);
            out.put("<p>\t*VE NULL");
            out.line_end();
            ++written;
        }
        int position = 0;
        if (next_random() % 100 == 0) {  // a foreign word, as kelparse's out-of-range set tags it
            put_numbers(out, sentence, ++position);
            int kind = next_random() % 3;
            out.put(kind == 0 ? greek : kind == 1 ? cyrillic : devanagari[next_random() % 3]);
            out.put("\tHND FW");
            out.line_end();
            ++written;
        }
        for (const sentence_token& t : maker.sentence()) {
            std::string form = e.vocabulary.forms[t.form];
            put_numbers(out, sentence, ++position);
            out.put((position == 1 ? capitalised(form.c_str()) : form).c_str());
            out.put("\tHND ");
            out.put(t.tag.c_str());
            out.line_end();
            ++written;
        }
        ++sentence;
    }
}

// The tags of a form with probabilities, as a lexicon or an analyser writes them.
std::string tag_list(const std::vector<std::string>& tags, bool probabilities) {
    static const int shares[][3] = {{99, 0, 0}, {60, 40, 0}, {50, 30, 20}};
    std::string s;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (i) s += ' ';
        s += tags[i];
        if (probabilities) {
            int p = tags.size() <= 3 ? shares[tags.size() - 1][i] : static_cast<int>(90 / tags.size());
            s += "/" + std::to_string(p);
        }
    }
    return s;
}

// A token file of odd tokens between ordinary ones: many tags, wildcard tags,
// no tags, empty and unusual word forms, other user codes, long and short
// comment lines, markup; with long_fields also word forms, tags and tag
// lists longer than a token holds. Untagged: the same without tags.
void write_suite_odd(const english& e, const std::string& name, long long tokens, bool long_fields, bool tagged) {
    writer out(name);
    sentence_maker maker(e);
    long long written = 0, sentence = 1;
    std::string many;
    for (int i = 0; i < 25; ++i) many += (i ? " T" : "T") + std::to_string(i) + "/" + std::to_string(i % 7);
    const std::string odd_tags[] = {many, "N* NN", "# VB", "NN/0 VB/100", "NN VB NN", "JJ/07", "NULL NN", "",
                                    long_fields ? "NNLONGTAG10 VB" : "NN",
                                    long_fields ? many + " X26 X27" : "VB",
                                    long_fields ? "VB ABCDEFGHIJKLMNOP/50" : "JJ"};
    const char* const codes[] = {"*KD", "KA1", "R0a", "HND", "***"};
    while (written < tokens) {
        int r = next_random() % 100;
        if (r < 3) {
            out.put(r == 0 ? "/" : r == 1 ? "/> " : "/ a comment line that the rewriting tools put back");
            // A long comment line: one run of letters with long_fields (a word longer than a
            // token holds, where the file is read as raw text), else short words.
            if (r == 2 && chance(10))
                for (int i = 0; i < 100; ++i) out.put(long_fields ? long_form(30).c_str() : " supercalifragil ab");
            out.line_end();
        }
        int position = 0;
        for (const sentence_token& t : maker.sentence()) {
            put_numbers(out, sentence, ++position);
            int kind = next_random() % 40;
            std::u16string form = widened(e.vocabulary.forms[t.form]);
            if (kind == 0) form = greek;
            else if (kind == 1) form = devanagari[next_random() % 3];
            else if (kind == 2) form = u"";
            else if (kind == 3) form = u"x\u00A0y";
            else if (kind == 4) form = std::u16string{char16_t(0xD83D), char16_t(0xDE00), char16_t(0xDC00)};  // a pair and a lone low surrogate
            else if (kind == 5) form = u"#";
            else if (kind == 6) form = widened(long_fields ? long_form(100 + next_random() % 100) : long_form(99));
            else if (kind == 7) form = widened(capitalised(e.vocabulary.forms[t.form].c_str()));
            else if (kind == 8) form = u"<b>";
            out.put(form);
            out.put(u'\t');
            out.put(kind == 8 ? "*VE" : codes[next_random() % 5]);
            out.put(u' ');
            if (kind == 8) {
                out.put("NULL");
            } else if (tagged) {
                int tags = next_random() % 30;
                out.put(tags < 11 ? odd_tags[tags].c_str() : tag_list(e.vocabulary.tags[t.form], tags < 25).c_str());
            }
            out.line_end();
            ++written;
        }
        ++sentence;
    }
}

void write_lines(writer& out, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        out.put(l.c_str());
        out.line_end();
    }
}

// Lexicon 2 of kelparse and kelfind: the rarer members of the open pools, every
// third one, with their tags and probabilities.
void write_suite_lexicon2(const english& e, const std::string& name) {
    writer out(name);
    int id = 0;
    for (pool_id p : {p_nn, p_nns, p_vb, p_vbz, p_vbd, p_vbg, p_jj, p_rb, p_nnp}) {
        const std::vector<int>& m = e.pools[p].members;
        for (std::size_t r = m.size() / 2; r < m.size(); r += 3) {
            char head[16];
            std::snprintf(head, sizeof head, "i%06d ", ++id);
            out.put(head);
            out.put(e.vocabulary.forms[m[r]].c_str());
            out.put(u'\t');
            out.put(tag_list(e.vocabulary.tags[m[r]], true).c_str());
            out.line_end();
        }
    }
}

void write_suite_resources(const std::string& dir) {
    {
        writer out(dir + "/parameters.txt");
        write_lines(out, {"Parameters of kelparse for the generated corpus.",
                          "lexicon-1:" + dir + "/lexicon1.lex", "lexicon-2:" + dir + "/lexicon2.lex",
                          "affixlist:" + dir + "/affixlist.lex", "numberset:CD", "formulaset:CD/60 NN/40",
                          "outrangeset:FW/99", "defaultset:NN/50 NNP/30 JJ/20", "bottom-of-range:0000",
                          "top-of-range:024F"});
    }
    {
        writer out(dir + "/defaultset.txt");
        write_lines(out, {"NN/50 NNP/30 JJ/20"});
    }
    {
        writer out(dir + "/tokenrules.txt");
        write_lines(out, {"/ Token rules for the generated corpus: TYPE LEFT|RIGHT.",
                          "merge '|s", "merge '|t", "merge '|ll", "merge '|re", "merge '|d", "merge n|'t",
                          "mergespace New|York", "mergespace Los|Angeles", "mergespace San|Francisco",
                          "mergespace United|States", "mergespace Hong|Kong", "mergespace Mr|#",
                          "mergespace Mrs|#", "mergespace Dr|#",
                          "/ compounds written apart", "mergescore ice|cream", "mergescore high|school",
                          "mergescore post|office", "mergescore living|room", "merge can|not",
                          "split un|#", "split dis|#", "split mis|#", "split non|#", "split pre|#",
                          "split over|#", "split anti|#", "split sub|#", "split #|ness", "split #|ment",
                          "split #|less", "split #|ful", "split #|minded"});
        out.put(u"split \u0915|#");  // Devanagari ka: the piece after it may begin with a vowel sign
        out.line_end();
        write_lines(out, {"join a|b", "", "split #|wise", "split #|ship"});
    }
    {
        writer out(dir + "/exceptions.lex");
        int id = 0;
        for (const char* f : {"under", "until", "unless", "uncle", "union", "unit", "universe", "university",
                              "distance", "dish", "disk", "mist", "miss", "mister", "none", "nonsense",
                              "present", "press", "pretty", "over", "overall", "antique", "subject",
                              "submit", "business", "witness", "moment", "comment", "cement", "bless",
                              "unless", "useful", "careful", "shipment", "document", "argument", "Mr",
                              "New", "cannot", "canal", "candle", "candy", "ice", "high", "posture",
                              "livingston", "preach", "prey", "subway", "disco", "ness", "ment", "less",
                              "ful", "un", "dis", "anti", "antler", "overt", "pretend"}) {
            char head[16];
            std::snprintf(head, sizeof head, "i%06d ", ++id);
            out.put(head);
            out.put(f);
            out.put(u'\t');
            out.line_end();
        }
    }
    {
        writer out(dir + "/rules.txt");
        write_lines(out, {"/ Thirty rules for the generated corpus: conditions c KEYWORD [OFFSET] ARGUMENT,",
                          "/ one action a ACTION TAG each.",
                          "c ifthiswordis to", "c ifnexttaginc 1 VB", "a select TO",
                          "c ifprevtaginc 1 MD", "c ifthistaginc VB", "a select VB",
                          "c ifprevtaginc 1 DT", "a delete VB#",
                          "c ifprevtaginc 1 PRP$", "a delete VB#",
                          "c ifprevtaginc 1 PRP", "c ifthistaginc VB#", "a delete NN#",
                          "c ifprevwordis 1 the", "c ifthistaginc NN#", "a select NN#",
                          "c ifnextwordis 1 of", "c ifthistaginc NN", "a select NN",
                          "", "/ after to, the bare verb",
                          "c ifthistagis VB#", "c ifprevtaginc 1 TO", "a select VB",
                          "c ifthiswordisnot that", "c ifthistaginc WDT", "a delete WDT",
                          "c ifthistagisnot NN", "c ifnexttaginc 1 NN", "c ifthistaginc JJ", "a select JJ",
                          "c ifthistagincnot VB#", "c ifprevtagis 1 DT", "c ifthistaginc CD", "a add NN",
                          "c ifprevwordisnot 1 to", "c ifthistaginc VB", "c ifthistaginc VBP", "a delete VB",
                          "c ifprevtagisnot 1 PRP", "c ifthistaginc VBP", "c ifthistaginc NN", "a delete VBP",
                          "c ifprevtagincnot 03 MD", "c ifthistaginc VB", "c ifthistaginc NN", "a deletenot NN#",
                          "c ifnextwordisnot 1 .", "c ifthistaginc RP", "c ifnexttaginc 1 DT", "a select RP",
                          "c ifnexttagisnot 1 NN#", "c ifthistaginc JJ", "c ifprevtaginc 1 DT", "a select JJ",
                          "c ifnexttagincnot 1 NN#", "c ifthistaginc VBG", "a select VBG",
                          "c ifnexttagis 1 NNP", "c ifthistaginc NNP", "a select NNP",
                          "c ifthiswordis #ing", "c ifprevwordis 1 is", "a select VBG",
                          "c ifthiswordis #ed", "c ifprevwordis 1 has", "a select VBN",
                          "c ifthiswordis #ed", "c ifprevwordis 1 was", "a select VBN",
                          "c ifprevwordis 2 the", "c ifprevtaginc 1 JJ", "a select NN#",
                          "c ifnextwordis 2 the", "c ifthistaginc IN", "a select IN",
                          "c IFTHISWORDIS her", "c IfNextTagInc 1 NN#", "a select PRP$",
                          "c ifthiswordis that", "c ifnexttaginc 1 DT", "a select IN",
                          "c ifthistaginc CD", "c ifthiswordis #*", "a assign CD",
                          "c ifthistaginc NNS", "c ifprevtaginc 1 CD", "a select NNS",
                          "c ifthistaginc VBD", "c ifthistaginc VBN", "c ifprevtaginc 1 PRP", "a select VBD",
                          "c ifthistaginc UH", "c ifnexttaginc 1 COMMA", "a deletenot UH",
                          "c ifprevtaginc 1 IN", "c ifthistaginc DT", "a select DT",
                          "/ the end of the list"});
    }
}

// Everything of bench/corpus.sh that is not made by the suite's own programs.
void write_suite(const std::string& dir, bool long_fields) {
    seed = 20261215;
    english e;
    write_suite_raw(e, dir + "/raw.txt", 1000000, long_fields, true);
    write_suite_raw(e, dir + "/small.txt", 20000, long_fields, true);
    write_suite_raw(e, dir + "/nomark.txt", 2000, long_fields, false);
    write_suite_raw(e, dir + "/spans.txt", 5000, long_fields, true, true);
    std::string list;
    for (int i = 1; i <= 12; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "train%02d.tok", i);
        write_suite_tagged(e, dir + "/" + file, 100000);
        list += dir + "/" + file + "\n";
    }
    write_suite_odd(e, dir + "/odd.tok", 30000, long_fields, true);
    write_suite_odd(e, dir + "/odd_untagged.tok", 30000, long_fields, false);
    write_suite_lexicon2(e, dir + "/lexicon2.lex");
    write_suite_resources(dir);
    std::FILE* f = std::fopen((dir + "/train.list").c_str(), "w");
    if (!f || std::fputs(list.c_str(), f) < 0 || std::fclose(f) != 0) {
        std::fprintf(stderr, "bench_kelmem_gen: cannot write %s/train.list\n", dir.c_str());
        std::exit(1);
    }
    std::fprintf(stderr, "bench_kelmem_gen: %zu word forms\n", e.vocabulary.forms.size());
}

int usage() {
    std::fprintf(stderr,
                 "usage: bench_kelmem_gen raw|tokens|tagged FILE SIZE   (SIZE: 10M, 1G, 5000000t)\n"
                 "       bench_kelmem_gen markup|comment FILE SIZE       (SIZE: 100M, 1G)\n"
                 "       bench_kelmem_gen resources DIR\n"
                 "       bench_kelmem_gen suite DIR [plain]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "resources") == 0) {
        write_resources(argv[2]);
        return 0;
    }
    if ((argc == 3 || (argc == 4 && std::strcmp(argv[3], "plain") == 0)) && std::strcmp(argv[1], "suite") == 0) {
        write_suite(argv[2], argc == 3);
        return 0;
    }
    amount a;
    if (argc != 4 || !parse_amount(argv[3], &a)) return usage();
    std::string kind = argv[1];
    if (kind == "raw")
        write_raw(argv[2], a);
    else if (kind == "tokens")
        write_tokens(argv[2], a, false);
    else if (kind == "tagged")
        write_tokens(argv[2], a, true);
    else if (kind == "markup" && !a.tokens)
        write_markup(argv[2], a);
    else if (kind == "comment" && !a.tokens)
        write_comment(argv[2], a);
    else
        return usage();
    return 0;
}
