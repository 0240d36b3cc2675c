// analyse/form_cache.cpp: the cache of tagging results by word form.
#include "analyse/form_cache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/process.h"

form_cache::form_cache(std::uintmax_t input_bytes) {
    if (input_bytes == 0) return;
    // A corpus line takes some 50 bytes and brings a new form every dozen
    // lines or so: a place per 512 bytes keeps the table below three
    // quarters full. The table stops growing at max_forms forms.
    std::size_t places = 1024;
    while (places < input_bytes / 512 && places < 2 * std::size_t{max_forms}) places *= 2;
    forms_.first_size = places;
    // A result is seldom longer than the line it was made for, and most
    // lines share the results of others.
    pool_units_ = static_cast<std::size_t>(std::clamp<std::uintmax_t>(input_bytes / 2, std::uintmax_t{1} << 16, max_units));
}

std::uintmax_t form_cache::bytes_of(const char* name) {
    if (!is_regular_file(name)) return 0;
    std::error_code failed;
    const std::uintmax_t bytes = std::filesystem::file_size(name, failed);
    return failed ? 0 : bytes;
}

std::uint32_t form_cache::ustrnlen(const unit* wordform) {
    std::uint32_t n = 0;
    while (n < wordform_width && wordform[n] != 0) ++n;
    return n;
}

bool form_cache::all_slots_empty(const token* t) {
    unit any = 0;  // without a branch per slot: nearly every token has none
    for (int i = 0; i < tag_slots; ++i) any |= t->tags[i][0];
    return any == 0;
}

void form_cache::apply(const unit* r, token* t) {
    const unit slots = r[0];
    const unit* tags = r + header_units + r[2];
    std::memcpy(t->tags, tags, slots * sizeof t->tags[0]);
    const unit* probs = tags + slots * tag_width;
    for (unit i = 0; i < slots; ++i) t->probs[i] = static_cast<std::uint8_t>(probs[i]);
    if (r[1] != 0) std::memcpy(t->user_code, r + 4, sizeof t->user_code);
}

template <class P>
bool form_cache::table<P>::room() {
    if (4 * (std::size_t{used} + 1) <= 3 * size) return true;
    const std::size_t grown_size = places == nullptr ? first_size : 2 * size;
    const std::size_t bytes = grown_size * sizeof(P);
    // A table smaller than a huge page comes from the heap: a huge page is
    // cleared whole when it is first touched, which costs as much as some
    // forty small pages. (free_block releases either.)
    void* data = bytes < huge_page_bytes ? std::calloc(grown_size, sizeof(P)) : allocate_block(bytes);
    if (data == nullptr) return false;
    P* grown = static_cast<P*>(data);
    // Zeros as the system maps its pages afresh, instead of clearing them twice.
    if (bytes >= huge_page_bytes) clear_block(grown, bytes);
    const std::size_t mask = grown_size - 1;
    for (std::size_t k = 0; k < size; ++k) {
        if (places[k].result == 0) continue;
        std::size_t i = places[k].hash & mask;
        while (grown[i].result != 0) i = (i + 1) & mask;
        grown[i] = places[k];
    }
    free_block(memory.data);
    memory.data = data;
    places = grown;
    size = grown_size;
    return true;
}

template <class P>
P& form_cache::table<P>::free_place(std::uint32_t hash) {
    const std::size_t mask = size - 1;
    std::size_t i = hash & mask;
    while (places[i].result != 0) i = (i + 1) & mask;
    ++used;
    return places[i];
}

std::uint32_t form_cache::keep_result(const unit* result, std::uint32_t units) {
    if (!results_.room()) return 0;
    // The hash of the line's end and the header's first units: the slots
    // and the user code stand in the line's end as well.
    std::uint32_t hash = key_of(reinterpret_cast<const unsigned char*>(result + header_units), result[2]).hash;
    hash ^= (std::uint32_t{result[0]} << 8 | result[1]) * 0x9E3779B9u;
    const std::size_t mask = results_.size - 1;
    for (std::size_t i = hash & mask; results_.places[i].result != 0; i = (i + 1) & mask) {
        const held& h = results_.places[i];
        const unit* r = pool_ + (h.result - 1);
        if (h.hash == hash && result_units(r) == units && std::memcmp(r, result, 2 * units) == 0) return h.result;
    }
    const std::uint32_t at = static_cast<std::uint32_t>(pool_used_);
    std::memcpy(pool_ + at, result, 2 * units);
    pool_used_ += units;
    results_.free_place(hash) = held{hash, at + 1};
    return at + 1;
}

void form_cache::bare_token(token* t, const token_line& line) {
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    std::memcpy(t->wordform, form_of_line(line), 2 * std::size_t{line.form_units});
    // The user code lies between the TAB and the blank before the CR.
    const unsigned code_at = line.form_at + line.form_units + 1;
    std::memcpy(t->user_code, line.bytes + 2 * code_at, 2 * std::size_t{line.units - 3 - code_at});
}

bool form_cache::make_result(token* t, std::uint32_t length, bool code_set, unit* result) {
    // A word form in the token field ends within it; a longer one is not kept.
    if (length >= static_cast<std::uint32_t>(wordform_width)) return false;
    unit slots = 0;
    while (slots < tag_slots && t->tags[slots][0] != 0) ++slots;
    // The tagger fills slots from the first one on; anything else is not kept.
    unit later = 0;  // without a branch per slot: the rest are nearly always empty
    for (int i = slots; i < tag_slots; ++i) later |= t->tags[i][0];
    if (later != 0) return false;

    // The line's end, from the line of the token with empty numbers, which
    // begins with "s w ", the form and the TAB.
    unit line[token_line_max];
    const unit numbers[2] = {t->sentence_no[0], t->word_no[0]};
    t->sentence_no[0] = 0;
    t->word_no[0] = 0;
    const unsigned n = format_token_line(t, line);
    t->sentence_no[0] = numbers[0];
    t->word_no[0] = numbers[1];
    unsigned end_at = 4 + length;
    if (!code_set) {
        // Past the TAB, the user code (as many units as the line holds) and its blank.
        unsigned code = 0;
        while (code < user_code_width - 1 && t->user_code[code] != 0) ++code;
        end_at += 1 + code + 1;
    }

    unit* r = result;
    r[0] = slots;
    r[1] = code_set ? 1 : 0;
    r[2] = static_cast<unit>(n - end_at);
    r[3] = 0;
    // The user code only when it was set, so that results alike but for the
    // code the tokens came with are held once.
    if (code_set)
        std::memcpy(r + 4, t->user_code, sizeof t->user_code);
    else
        std::fill(r + 4, r + 4 + user_code_width, unit{0});
    r += header_units;
    std::memcpy(r, line + end_at, (n - end_at) * sizeof(unit));
    r += n - end_at;
    std::memcpy(r, t->tags, slots * sizeof t->tags[0]);
    r += slots * tag_width;
    for (unit i = 0; i < slots; ++i) r[i] = t->probs[i];
    std::fill(r + slots, r + slots + 4, unit{0});
    return true;
}

const unit* form_cache::keep(const unit* result, const token* t, key k) {
    // What one form adds to the pool at most: a result (the header, a line's
    // end and 25 slots) and a form of 99 units.
    constexpr std::size_t most = header_units + token_line_max + tag_slots * (tag_width + 1) + wordform_width;
    if (forms_.used >= max_forms || pool_used_ >= pool_units_) return nullptr;
    if (pool_ == nullptr) {
        // Only touched pages take memory: the pool fills from its start.
        const std::size_t bytes = (pool_units_ + most) * sizeof(unit) + piece;
        pool_block_.data = bytes < huge_page_bytes ? std::malloc(bytes) : allocate_block(bytes);
        pool_ = static_cast<unit*>(pool_block_.data);
        if (pool_ == nullptr) return nullptr;  // the form stays uncached: later tokens get the same result from the tagger
    }
    if (!forms_.room()) return nullptr;
    const std::uint32_t kept = keep_result(result, result_units(result));
    if (kept == 0) return nullptr;

    place p{k.hash, kept, static_cast<std::uint16_t>(k.length), {}};
    if (k.length <= inline_units) {
        std::memcpy(p.form, t->wordform, k.length * sizeof(unit));
    } else {
        const std::uint32_t at = static_cast<std::uint32_t>(pool_used_);
        std::memcpy(pool_ + at, t->wordform, k.length * sizeof(unit));
        pool_used_ += k.length;
        std::memcpy(p.form, &at, sizeof at);
    }
    forms_.free_place(k.hash) = p;
    return pool_ + (kept - 1);
}
