// text/ascii.h: small operations on 8-bit strings and on files byte by byte.
#pragma once

#include "platform/stream.h"

int strsame(const char* a, const char* b);
// No program of the suite calls this.
int strprefixlen(const char* a, const char* b);
// No program of the suite calls this.
int stralpha(const char* a, const char* b);
// No program of the suite calls this.
void strlower(char* s);
// No program of the suite calls this.
void strip_extension(char* name);
// name + "_output.txt" in a new block of 300 bytes (more when a name over 288
// bytes needs it); null when memory is exhausted.
// No program of the suite calls this.
char* output_filename(const char* name);
// A string of the digits 0 and 1 read as a binary number in 32 bits (of a
// longer string the last 32 digits); 0 when another byte occurs.
// No program of the suite calls this.
int binary_to_int(const char* s);
// No program of the suite calls this.
int is_space(char c);
// No program of the suite calls this.
int is_punct(char c);
// One byte, or FF when none can be read.
// No program of the suite calls this.
unsigned char read_byte(stream in);
// No program of the suite calls this.
void wait_seconds(int n);
// No program of the suite calls this.
int file_size(const char* name);
// 0 when copied; a file copied onto itself is left as it is.
// No program of the suite calls this.
int copy_file(const char* source, const char* target);
