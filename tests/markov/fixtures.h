// tests/markov/fixtures.h: small matrices and tokens for the Markov tests.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corpus/token.h"
#include "markov/matrix.h"
#include "tests/support/records.h"

namespace mk {

struct matrix_free {
    void operator()(transition_matrix* m) const { free_matrix(m); }
};
using matrix_ptr = std::unique_ptr<transition_matrix, matrix_free>;

// A matrix naming the given tags in slots 0, 1, ..., every cell 0.
inline matrix_ptr make_matrix(const std::vector<std::string>& names) {
    matrix_ptr m(new_matrix());
    std::memset(m.get(), 0, sizeof(transition_matrix));
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t k = 0; k < names[i].size() && k < matrix_name_width; ++k)
            m->tag_name[i][k] = static_cast<unsigned char>(names[i][k]);
    return m;
}

inline constexpr auto& u = kt::us;

// Sets the transition from tag a to tag b (both named in m).
inline void set(transition_matrix* m, const std::string& a, const std::string& b, double p) {
    int i = find_tag_index(u(a).data(), m), j = find_tag_index(u(b).data(), m);
    if (i < 0 || j < 0) std::abort();
    m->prob[i][j] = p;
}

// A token from a word and a tag list written as in a token file: "AT/50 NN".
inline token_ptr tok(const std::string& word, const std::string& tags, const std::string& user = "KA1") {
    token_ptr t(new_token());
    for (std::size_t k = 0; k < word.size(); ++k) t->wordform[k] = static_cast<unsigned char>(word[k]);
    for (std::size_t k = 0; k < user.size(); ++k) t->user_code[k] = static_cast<unsigned char>(user[k]);
    kt::set_tag_list(*t, t->probs, kt::u16_of(tags));
    return t;
}

// A token's user code and tags as a token line writes them: "KCH AT".
inline std::string desc(const token* t) {
    std::string s;
    std::string tags = kt::tags_of(*t);
    return kt::u8(t->user_code) + (tags.empty() ? "" : " ") + tags;
}

}  // namespace mk
