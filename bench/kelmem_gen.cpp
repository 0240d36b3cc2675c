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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
    explicit writer(const std::string& name) : f_(std::fopen(name.c_str(), "wb")), name_(name) {
        if (!f_) die("cannot write");
        put(0xFEFF);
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

int usage() {
    std::fprintf(stderr,
                 "usage: bench_kelmem_gen raw|tokens|tagged FILE SIZE   (SIZE: 10M, 1G, 5000000t)\n"
                 "       bench_kelmem_gen markup|comment FILE SIZE       (SIZE: 100M, 1G)\n"
                 "       bench_kelmem_gen resources DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "resources") == 0) {
        write_resources(argv[2]);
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
