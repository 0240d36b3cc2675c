// kelchain: leaves every ambiguous token of a token file with one tag, chosen
// by the Markov span decoder over a transition matrix.
//
//   kelchain INPUT OUTPUT MATRIXFILE
#include <cstdio>
#include <cstdlib>

#include "corpus/token.h"
#include "markov/chain.h"
#include "markov/matrix.h"
#include "platform/cleanup.h"
#include "platform/process.h"
#include "platform/stream.h"
#include "text/messages.h"
#include "text/ustring.h"

namespace {

int fail_closing_all() {
    close_all_streams();
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        report_argument_count(4, argc);
        return 1;
    }
    const char* in_name = argv[1];
    const char* out_name = argv[2];

    const owned_matrix owner(new_matrix());
    transition_matrix* m = owner.get();
    if (read_matrix(m, argv[3]) != 0) {
        std::printf("Failed to load the transition matrix. Kelchain aborts.\n");
        return 1;
    }

    stream in = open_stream(in_name, "rb");
    if (!in) {
        err_opening(in_name);
        return fail_closing_all();
    }
    if (!is_unicode_file(in)) {
        err_not_unicode(in_name);
        return fail_closing_all();
    }
    stream out = open_output(out_name, "wb");
    if (!out) {
        err_opening(out_name);
        return fail_closing_all();
    }
    if (write_unit(byte_order_mark, out) == end_of_file_unit) {
        err_writing(out_name);
        return fail_closing_all();
    }

    // The window: slot 0 is the next token to write, the rest read ahead. Once
    // load_token gives no record the data has ended and it is not asked again.
    token* window[window_size] = {};
    token* context = nullptr;  // the last written token not tagged "NULL"
    // Whatever the way out, the tokens still held are released.
    struct release_tokens {
        token** window;
        token** context;
        ~release_tokens() {
            for (int i = 0; i < window_size; ++i) std::free(window[i]);
            std::free(*context);
        }
    } const held{window, &context};
    bool input_ended = false;
    auto next_token = [&]() -> token* {
        if (input_ended) return nullptr;
        token* t = load_token(in);
        if (t == nullptr) input_ended = true;
        return t;
    };
    for (auto& slot : window) slot = next_token();
    if (window[0] == nullptr) {
        err_printf("Unable to read any tokens from file %s !", in_name);
        return fail_closing_all();
    }

    const tag_index index(m);
    while (window[0] != nullptr) {
        token* t = window[0];
        // The decoder decides the span that begins here, this token included.
        if (t->tags[1][0] != 0) markovchain(context, window, m, &index);
        if (write_token(t, out) != 0) {
            err_writing(out_name);
            return fail_closing_all();
        }
        if (token_is_null(t)) {
            std::free(t);
        } else {
            std::free(context);
            context = t;
        }
        window[0] = nullptr;
        for (int i = 0; i + 1 < window_size; ++i) window[i] = window[i + 1];
        window[window_size - 1] = next_token();
    }

    if (close_stream(in) != 0) {
        err_closing(in_name);
        return fail_closing_all();
    }
    if (close_stream(out) != 0) {
        err_closing(out_name);
        return fail_closing_all();
    }
    cleanup_done(out_name);
    return 0;
}
