// vf_: the one file handle of the game. A stream is a whole file, a member of a .kaf archive,
// or gzip data inflated on the fly; names with a leading '@' are data-file names.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdarg>
#include <zlib.h>

struct vf_stream {
    FILE* file;                     // the loose file, the archive, or the .gz file
    int64_t member_offset;          // where the data begins in the file (0 for whole files)
    int64_t size_limit;             // bytes that may be read (INT32_MAX for whole files and gzip)
    int64_t consumed;               // data bytes taken so far (decoded bytes for gzip)
    int32_t push_back;              // one held character, or -1
    int32_t gzip;                   // 1 when the data is gzip-compressed
    uint32_t compressed_limit;      // gzip: compressed bytes available
    uint32_t compressed_read;       // gzip: compressed bytes read so far
    int32_t end_of_data;            // gzip: 1 once the deflate data ended (or failed)
    z_stream inflate_state;
    uint8_t input[16384];
    uint8_t output[1024];
    uint8_t* output_read;           // next decoded byte not yet handed out
};

// ---- byte, line and block I/O ----
int vf_getc(vf_stream* s);                                   // 0..255, or -1 at the end
int vf_peekc(vf_stream* s);                                  // next byte, held for the next read; or -1
char* vf_gets(vf_stream* s, char* buffer, int32_t size);     // fgets-like; null when nothing read
int64_t vf_read(vf_stream* s, void* buffer, int64_t count);  // bytes read, never past the size limit
int vf_putc(vf_stream* s, int c);                            // 1 when written
int vf_puts(vf_stream* s, const char* text);                 // the system's fputs result
int64_t vf_write(vf_stream* s, const void* buffer, int64_t count); // bytes written
int vf_seek(vf_stream* s, int64_t offset);                   // 1 on success; 0 for gzip or past the limit
int vf_flush(vf_stream* s);                                  // fflush result (0 on success)
int vf_gz_begin(vf_stream* s);                               // 1 when a gzip header was read and inflate began
int64_t vf_gz_read(vf_stream* s, void* buffer, int64_t count); // decoded bytes delivered

// ---- formatted I/O (locale-independent; every %s / %[ needs a width) ----
int vf_scanf(vf_stream* s, const char* fmt, ...);            // fields assigned, or -1 (mismatch / end before a field)
int vf_vscanf(vf_stream* s, const char* fmt, va_list ap);
int vf_printf(vf_stream* s, const char* fmt, ...)            // characters written, negative on error
    __attribute__((format(printf, 2, 3)));
int32_t vf_read_int(vf_stream* s);                           // one %d, or INT32_MIN when none
void vf_skip_comments(vf_stream* s);                         // " #%*[^\n]%n" once

// ---- opening, closing, renaming ----
vf_stream* vf_open(const char* name, const char* mode);      // null when it cannot be opened; '~' mode backs up first
void vf_close(vf_stream* s);                                 // ends inflate, closes, frees
int vf_rename(const char* old_name, const char* new_name);   // 1 on success; fails when the target exists
int vf_open_into(vf_stream* s, const char* name, const char* mode); // name resolution into a caller's stream
int vf_open_path(vf_stream* s, const char* path, const char* mode); // one real path into a stream
