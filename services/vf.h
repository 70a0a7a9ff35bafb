// vf_: the one file handle of the game. A stream is a whole file, a member of a .kaf archive,
// or gzip data inflated on the fly; names with a leading '@' are data-file names.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdarg>
#include <zlib.h>

struct vf_stream {
    FILE* file;                // the loose file, the archive, or the .gz file
    int64_t member_offset;     // where the data begins in the file (0 for whole files)
    int64_t size_limit;        // bytes that may be read (INT32_MAX for whole files and gzip)
    int64_t consumed;          // data bytes taken so far (decoded bytes for gzip)
    int32_t push_back;         // one held character, or -1
    int32_t gzip;              // 1 when the data is gzip-compressed
    uint32_t compressed_limit; // gzip: compressed bytes available
    uint32_t compressed_read;  // gzip: compressed bytes read so far
    int32_t end_of_data;       // gzip: 1 once the deflate data ended (or failed)
    z_stream inflate_state;
    uint8_t input[16384];
    uint8_t output[1024];
    uint8_t* output_read; // next decoded byte not yet handed out
};

// ---- byte, line and block I/O ----
int vf_getc(vf_stream* s);                                         // 0..255, or -1 at the end
int vf_peekc(vf_stream* s);                                        // next byte, held for the next read; or -1
char* vf_gets(vf_stream* s, char* buffer, int32_t size);           // fgets-like; null when nothing read
int64_t vf_read(vf_stream* s, void* buffer, int64_t count);        // bytes read, never past the size limit
int vf_putc(vf_stream* s, int c);                                  // 1 when written
int vf_puts(vf_stream* s, const char* text);                       // the system's fputs result
int64_t vf_write(vf_stream* s, const void* buffer, int64_t count); // bytes written
int vf_seek(vf_stream* s, int64_t offset);                         // 1 on success; 0 for gzip or past the limit
int vf_flush(vf_stream* s);                                        // fflush result (0 on success)
// The most bytes the stream can still deliver: exact for plain files and archive members; for gzip
// data the compressed bytes left times deflate's largest expansion, so a reader can refuse a header
// that promises more than the file can hold before it allocates anything.
int64_t vf_bytes_left(const vf_stream* s);
// fopen for reading that opens only a regular file: directories, FIFOs and devices give null
// without blocking, so a shared track cannot make loading wait on or read from a device.
FILE* vf_fopen_regular(const char* path, const char* mode);
int vf_gz_begin(vf_stream* s);                                 // 1 when a gzip header was read and inflate began
int64_t vf_gz_read(vf_stream* s, void* buffer, int64_t count); // decoded bytes delivered

// ---- formatted I/O (locale-independent; every assigned %s / %[ needs a width) ----
// The reader holds one look-ahead character in the stream's push-back, shared with the byte
// and line reads. Result: the fields assigned; -1 on a literal mismatch, or when the input ends
// before the first field. An assigned %s or %[ without a width (the buffer must hold width + 1)
// ends the call with the count so far. %d/%i/%o/%x store int (char with hh, short with h, long with l,
// long long with ll/L/q), wrapping in 32 bits; %f stores float (double with l, long double with
// L/ll/q), %e and %g read as %f; %n stores int. Infinity, NaN and hex floats are not read.
int vf_scanf(vf_stream* s, const char* fmt, ...) __attribute__((format(scanf, 2, 3)));
int vf_vscanf(vf_stream* s, const char* fmt, va_list ap);
int vf_sscanf(const char* text, const char* fmt, ...) // the same reader over a string
    __attribute__((format(scanf, 2, 3)));
int vf_vsscanf(const char* text, const char* fmt, va_list ap);
// Writing follows printf; floating conversions (%f %e %g, also %a) are the project's own and
// ignore the C locale. Characters written, negative on error.
int vf_printf(vf_stream* s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int vf_vprintf(vf_stream* s, const char* fmt, va_list ap);
int vf_snprintf(char* buffer, size_t size, const char* fmt, ...) // snprintf result (length wanted)
    __attribute__((format(printf, 3, 4)));
int vf_vsnprintf(char* buffer, size_t size, const char* fmt, va_list ap);
int32_t vf_read_int(vf_stream* s);   // one %d, or INT32_MIN when none
void vf_skip_comments(vf_stream* s); // " #%*[^\n]%n" once

// ---- opening, closing, renaming ----
vf_stream* vf_open(const char* name, const char* mode);    // null when it cannot be opened; '~' mode backs up first
void vf_close(vf_stream* s);                               // ends inflate, closes, frees (malloc'd stream; null ok)
void vf_end(vf_stream* s);                                 // ends inflate and closes; the record stays the caller's
int vf_rename(const char* old_name, const char* new_name); // 1 on success; fails when the target exists
int vf_open_into(vf_stream* s, const char* name, const char* mode); // name resolution into a caller's stream
int vf_open_path(vf_stream* s, const char* path, const char* mode); // one real path into a stream: 1 or 0;
    // writing makes parent folders; reading falls back on path + ".gz", inflated; '~' backs up to "path.~N~"
// While held (holds nest), data names opened for reading on the holding thread are looked up in one
// listing per folder, read when first needed: a load asks for many names that exist only in another
// spelling or not at all. Files made or removed meanwhile other than through this layer are not seen;
// an open for writing, a rename or a replacement through it drops the listings. Releasing the last
// hold drops them too.
void vf_hold_listings();
void vf_release_listings();
