// Streams: whole files, archive members (a window of a larger file) and gzip data inflated
// on the fly, all behind one byte/line/block interface with a one-character push-back.
#include "services/vf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Stands in as the size for a stream opened by path, whose length is not asked for, and for gzip
// data, whose decoded length is not known beforehand.
static const int64_t whole_file_limit = INT32_MAX;

// Takes the next data byte: the held one first, then the decoder or the file.
static int take_byte(vf_stream* s)
{
    // A held byte was counted in consumed when it was first taken, so handing it out again leaves
    // the count alone.
    if (s->push_back >= 0) {
        int c = s->push_back;
        s->push_back = -1;
        return c;
    }
    if (s->gzip) {
        uint8_t byte;
        if (vf_gz_read(s, &byte, 1) != 1) return -1;
        s->consumed++;
        return byte;
    }
    // For an archive member this check is what stops reading at its end; the file itself goes on
    // with the next member's bytes.
    if (s->consumed >= s->size_limit) return -1;
    int c = fgetc(s->file);
    if (c == EOF) return -1;
    s->consumed++;
    return c;
}

// Deflate never expands more than about 1032 to 1 (a run of one byte in longest matches).
static const int64_t deflate_expansion_max = 1032;

// Exact for plain data, an upper bound for gzip. With 100 compressed bytes unread, nothing decoded
// and no byte held, the bound is (100 + 1) * 1032 = 104232.
int64_t vf_bytes_left(const vf_stream* s)
{
    const int64_t held = s->push_back >= 0 ? 1 : 0;
    struct stat st;
    const bool sized = s->file && fstat(fileno(s->file), &st) == 0 && S_ISREG(st.st_mode);
    if (s->gzip) {
        int64_t compressed = (int64_t)s->compressed_limit - s->compressed_read;
        // A file cut short holds fewer bytes than the limit promises, so the smaller of the two
        // counts.
        if (sized && st.st_size - (s->member_offset + s->compressed_read) < compressed)
            compressed = st.st_size - (s->member_offset + s->compressed_read);
        if (compressed < 0) compressed = 0;
        compressed += s->inflate_state.avail_in;
        const int64_t decoded = s->inflate_state.next_out - s->output_read;
        // The extra 1 keeps the bound above zero once all input is used up, because inflate may
        // still hold output it had no room for.
        return held + decoded + (compressed + 1) * deflate_expansion_max;
    }
    int64_t limit = s->size_limit;
    // Example: limit 500, member at 100 in a 400-byte file, 50 bytes consumed: the limit drops to
    // 300 and 250 bytes are left.
    if (sized && st.st_size - s->member_offset < limit) limit = st.st_size - s->member_offset;
    int64_t left = limit - s->consumed + held;
    return left < 0 ? 0 : left;
}

// The descriptor is opened read-only whatever mode says, so mode must be a reading one. Null with
// errno set when the path cannot be opened or is no regular file.
FILE* vf_fopen_regular(const char* path, const char* mode)
{
    // O_NONBLOCK: opening a FIFO without a writer must not wait; it is cleared again for reading.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    // Checks the descriptor already open, not the path, so the file examined is the one that will
    // be read. errno is set after close, which may change it.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* f = fdopen(fd, mode);
    // fdopen takes over the descriptor only on success; after a failure it must still be closed
    // here.
    if (!f) close(fd);
    return f;
}

int vf_getc(vf_stream* s) { return take_byte(s); }

int vf_peekc(vf_stream* s)
{
    // Peeking twice gives the same byte: take_byte releases the held one and the next line holds
    // it again. consumed already includes it, which is why vf_bytes_left adds it back.
    int c = take_byte(s);
    s->push_back = c; // -1 holds nothing
    return c;
}

// Keeps the newline. A line longer than size - 1 bytes comes back in pieces over several calls.
// With size 1 nothing is read and the result is an empty string, not null.
char* vf_gets(vf_stream* s, char* buffer, int32_t size)
{
    if (buffer == nullptr || size <= 0) return nullptr;
    int32_t n = 0;
    while (n < size - 1) {
        int c = take_byte(s);
        if (c < 0) break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[n] = 0;
    if (n == 0 && size > 1) return nullptr;
    return buffer;
}

int64_t vf_read(vf_stream* s, void* buffer, int64_t count)
{
    if (count <= 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int64_t delivered = 0;
    // The held byte goes out first and is not counted against the limit again. Example: 10 wanted,
    // one held, 4 left before the limit: 5 are delivered.
    if (s->push_back >= 0) {
        *out++ = static_cast<uint8_t>(s->push_back);
        s->push_back = -1;
        delivered = 1;
        count--;
    }
    int64_t wanted = count;
    if (s->size_limit - s->consumed < wanted) wanted = s->size_limit - s->consumed;
    if (wanted <= 0) return delivered;
    int64_t got;
    if (s->gzip)
        got = vf_gz_read(s, out, wanted);
    else
        got = static_cast<int64_t>(fread(out, 1, static_cast<size_t>(wanted), s->file));
    s->consumed += got;
    return delivered + got;
}

int vf_putc(vf_stream* s, int c) { return fputc(c, s->file) == EOF ? 0 : 1; }

// Returns what fputs does, negative on failure, unlike vf_putc with its 1 and 0.
int vf_puts(vf_stream* s, const char* text) { return fputs(text, s->file); }

int64_t vf_write(vf_stream* s, const void* buffer, int64_t count)
{
    if (count <= 0) return 0;
    return static_cast<int64_t>(fwrite(buffer, 1, static_cast<size_t>(count), s->file));
}

// offset counts from the start of the member, not of the file. An offset equal to the size is
// refused too. Push-back and count change only after the file has moved, so a refused seek leaves
// the stream as it was.
int vf_seek(vf_stream* s, int64_t offset)
{
    if (s->gzip || offset < 0 || offset >= s->size_limit) return 0;
    if (fseeko(s->file, static_cast<off_t>(s->member_offset + offset), SEEK_SET) != 0) return 0;
    s->push_back = -1;
    s->consumed = offset;
    return 1;
}

int vf_flush(vf_stream* s) { return fflush(s->file); }

// ---- gzip ----

int vf_gz_begin(vf_stream* s)
{
    // On entry size_limit is the compressed size and the file stands at the first header byte. The
    // compressed size moves to compressed_limit, and size_limit then applies to decoded bytes.
    int64_t limit = s->size_limit;
    s->compressed_limit = limit < 0 ? 0 : limit > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(limit);
    s->size_limit = whole_file_limit;
    s->end_of_data = 0;
    // Null allocator fields make zlib use its own, and a null inner state lets inflateEnd run even
    // if this function returns before inflateInit2.
    memset(&s->inflate_state, 0, sizeof s->inflate_state);
    s->inflate_state.next_out = s->output;
    s->inflate_state.avail_out = sizeof s->output;
    s->output_read = s->output;

    // The whole header must lie in this first block; one that runs past it is refused by the
    // checks below.
    uint32_t want = s->compressed_limit < sizeof s->input ? s->compressed_limit : sizeof s->input;
    size_t n = fread(s->input, 1, want, s->file);
    s->compressed_read = static_cast<uint32_t>(n);

    // RFC 1952 member header; the trailer is not checked.
    const uint8_t* b = s->input;
    if (n < 10 || b[0] != 0x1F || b[1] != 0x8B || b[2] != 8 || (b[3] & 0xE0) != 0) return 0;
    int flags = b[3];
    size_t at = 10;
    // Extra field: a two-byte length, low byte first, then that many bytes. With 05 00 at offset
    // 10, at becomes 10 + 2 + 5 = 17.
    if (flags & 0x04) {
        if (at + 2 > n) return 0;
        at += 2 + (b[at] | (b[at + 1] << 8));
        if (at > n) return 0;
    }
    for (int bit : {0x08, 0x10}) { // name, then comment: zero-terminated
        if (flags & bit) {
            while (at < n && b[at] != 0) at++;
            if (at >= n) return 0;
            at++;
        }
    }
    // Two-byte header checksum, skipped without being compared.
    if (flags & 0x02) {
        at += 2;
        if (at > n) return 0;
    }
    // What follows the header in the first block is already compressed data, so inflate starts
    // there before anything more is read.
    s->inflate_state.next_in = s->input + at;
    s->inflate_state.avail_in = static_cast<uInt>(n - at);
    // Negative window bits mean raw deflate: the gzip header was consumed above, and zlib must not
    // look for one.
    if (inflateInit2(&s->inflate_state, -15) != Z_OK) {
        memset(&s->inflate_state, 0, sizeof s->inflate_state);
        return 0;
    }
    return 1;
}

// Decodes until the output buffer is full, the data ends, or it cannot go on; a truncated or
// corrupt stream sets end of data so no caller can spin on it.
static void gz_fill(vf_stream* s)
{
    // Needs free room in the output buffer; vf_gz_read sees to that before each call.
    z_stream* z = &s->inflate_state;
    do {
        if (z->avail_in == 0) {
            uint32_t left = s->compressed_limit - s->compressed_read;
            uint32_t want = left < sizeof s->input ? left : sizeof s->input;
            size_t n = want != 0 ? fread(s->input, 1, want, s->file) : 0;
            // Either the member's compressed bytes are used up or the file ended before them.
            if (n == 0) {
                s->end_of_data = 1;
                return;
            }
            s->compressed_read += static_cast<uint32_t>(n);
            z->next_in = s->input;
            z->avail_in = static_cast<uInt>(n);
        }
        int r = inflate(z, Z_NO_FLUSH);
        // Bytes decoded before the stop stay in the output buffer, and vf_gz_read still hands them
        // out.
        if (r != Z_OK) { // Z_STREAM_END, or an error: either way no more data
            s->end_of_data = 1;
            return;
        }
    } while (z->avail_out > 0);
}

// Copies decoded bytes out and refills until count is met or the data ends; less than count means
// the end. It leaves consumed to its callers, take_byte and vf_read.
int64_t vf_gz_read(vf_stream* s, void* buffer, int64_t count)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int64_t copied = 0;
    if (count <= 0) return 0;
    for (;;) {
        int64_t waiting = s->inflate_state.next_out - s->output_read;
        if (count - copied <= waiting) {
            memcpy(out + copied, s->output_read, static_cast<size_t>(count - copied));
            s->output_read += count - copied;
            return count;
        }
        if (waiting > 0) {
            memcpy(out + copied, s->output_read, static_cast<size_t>(waiting));
            s->output_read += waiting;
            copied += waiting;
        }
        if (s->end_of_data) return copied;
        // The buffer is rewound only when full, and by now everything in it has been copied out.
        // Otherwise gz_fill goes on writing behind the bytes already delivered.
        if (s->inflate_state.avail_out == 0) {
            s->inflate_state.next_out = s->output;
            s->inflate_state.avail_out = sizeof s->output;
            s->output_read = s->output;
        }
        gz_fill(s);
    }
}

// ---- opening one real path, closing ----

static int read_only_mode(const char* mode) { return strchr(mode, 'r') != nullptr && strchr(mode, '+') == nullptr; }

// For "a/b//c.txt" this makes "a" and "a/b"; the second slash of a run is passed over, and so is a
// leading one. Paths of 1024 bytes or more are left alone.
static void make_parent_folders(const char* path)
{
    size_t length = strlen(path);
    if (length >= 1024) return;
    char prefix[1024];
    for (size_t i = 1; i < length; i++) {
        if (path[i] == '/' && path[i - 1] != '/') {
            memcpy(prefix, path, i);
            prefix[i] = 0;
            mkdir(prefix, 0777); // errors ignored: the open that follows reports failure
        }
    }
}

static int path_exists(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

// Copies an existing file to the first free "path.~N~" (N 1..9999), then opens path with mode.
static FILE* open_with_backup(const char* path, const char* mode)
{
    FILE* old = fopen(path, "rb");
    if (old == nullptr) return fopen(path, mode);
    // The caller admits paths up to 1000 bytes; the longest suffix, ".~9999~", adds 7, so the name
    // is never cut.
    char backup[1100];
    int n;
    for (n = 1; n <= 9999; n++) {
        snprintf(backup, sizeof backup, "%s.~%d~", path, n);
        if (!path_exists(backup)) break;
    }
    FILE* copy = n <= 9999 ? fopen(backup, "wb") : nullptr;
    if (copy == nullptr) {
        fclose(old);
        return nullptr;
    }
    uint8_t* block = static_cast<uint8_t*>(malloc(65536));
    int ok = block != nullptr;
    while (ok) {
        size_t got = fread(block, 1, 65536, old);
        if (got > 0 && fwrite(block, 1, got, copy) != got) {
            ok = 0;
            break;
        }
        // A short block means the end or a read error, and only ferror tells them apart.
        if (got < 65536) {
            if (ferror(old)) ok = 0;
            break;
        }
    }
    free(block);
    fclose(old);
    // Buffered bytes may reach the disk only now, so a failing close also means the backup is
    // incomplete. The original is opened with mode, which may empty it, only after a complete
    // copy.
    if (fclose(copy) != 0) ok = 0;
    return ok ? fopen(path, mode) : nullptr;
}

// A leading '~' in mode asks for a backup first. A plain read that finds no file tries the same
// path with ".gz" added. Returns 1 with the stream ready at its first byte, otherwise 0.
int vf_open_path(vf_stream* s, const char* path, const char* mode)
{
    if (s == nullptr) return 0;
    s->file = nullptr; // a failed open leaves a record vf_end may still be given
    s->gzip = 0;
    if (path == nullptr || mode == nullptr) return 0;
    const char* real_mode = mode[0] == '~' ? mode + 1 : mode;
    int read_only = read_only_mode(real_mode);
    if (!read_only) make_parent_folders(path);

    FILE* file = nullptr;
    int gzip = 0;
    if (mode[0] == '~') {
        if (strlen(path) <= 1000) file = open_with_backup(path, real_mode);
    } else {
        file = read_only ? vf_fopen_regular(path, real_mode) : fopen(path, real_mode);
    }
    if (file == nullptr && read_only) {
        size_t length = strlen(path);
        // The longest path that passes is 1020 bytes: with ".gz" and the terminating zero it fills
        // the 1024 exactly.
        if (length + 3 < 1024) {
            char gz_path[1024];
            memcpy(gz_path, path, length);
            memcpy(gz_path + length, ".gz", 4);
            file = vf_fopen_regular(gz_path, real_mode);
            gzip = 1;
        }
    }
    if (file == nullptr) return 0;

    memset(s, 0, sizeof *s);
    s->file = file;
    s->member_offset = 0;
    s->size_limit = whole_file_limit;
    s->consumed = 0;
    // Must be set after the memset: 0 would count as a held zero byte.
    s->push_back = -1;
    s->gzip = gzip;
    s->output_read = s->output;
    if (gzip && !vf_gz_begin(s)) {
        fclose(file);
        s->file = nullptr;
        s->gzip = 0;
        return 0;
    }
    return 1;
}

// Closes what the record holds but not the record itself, so it suits one the caller owns.
// Clearing file keeps a second call from closing it twice.
void vf_end(vf_stream* s)
{
    if (s == nullptr) return;
    if (s->gzip) inflateEnd(&s->inflate_state); // harmless when inflate never started
    if (s->file != nullptr) fclose(s->file);
    s->file = nullptr;
}

// For records allocated with malloc only, since the record itself is freed.
void vf_close(vf_stream* s)
{
    if (s == nullptr) return;
    vf_end(s);
    free(s);
}
