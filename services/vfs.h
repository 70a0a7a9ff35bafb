// vfs_: data-file names ("@" + relative path), the search folders, the game-data check and the
// file table of every loose file and .kaf archive member the game can see.
#pragma once
#include <cstdint>

enum {
    VFS_NAME_MAX = 511, // longest search folder + relative name; longer names fail, never cut
    VFS_PATH_MAX = 1023
}; // longest real path the layer builds itself

struct vfs_entry {
    const char* path; // real file holding the data: the loose file or the archive
    const char* name; // relative name, '/' separated (points into path for loose files)
    int64_t offset;   // where the data begins in the file at path (0 for loose files)
    int64_t size;     // bytes of data
    int32_t source;   // 0 home folder, 1 second folder, then folder count + archive ordinal
};

// ---- names and search folders ----
char* vfs_path_join(const char* first,
                    const char* second);      // malloc'd, '\' -> '/', '/' runs collapsed; null on null or no memory
const char* vfs_search_dir(int32_t index);    // index-th search folder (ends in '/'), null out of range
int32_t vfs_search_count();                   // number of search folders (0, 1 or 2)
int vfs_data_name_ok(const char* rest);       // 1 unless the part after '@' is empty, absolute or has a ".." segment
void vfs_make_parents(const char* path);      // creates each folder before a '/' in path; errors ignored
void vfs_open_home_folder();                  // creates the home folder and shows it with xdg-open
extern const char vfs_data_digest[41];        // the build's expected digest of zzzz.kaf's first MiB (40 hex digits)
int vfs_locate_data();                        // hands the log to the home folder; 1 when the build's game data is found
int vfs_check_data(const char* expected_hex); // 1 when some search folder's zzzz.kaf has this first-MiB digest
int vfs_digest_file_head(const char* path,
                         uint8_t digest[20]); // RIPEMD-160 of the first MiB of a real file; 0 when it won't open

int vfs_home_path(const char* name, char* out,
                  int32_t size); // real path of a write: "@" names in the home folder (existing spelling); 0 if none
int vfs_replace_file(const char* temp_name, const char* name); // renames a finished temporary file over name
                                                               // ("@" = home folder); 1 on success

// ---- the file table ----
void vfs_init();               // builds the table and names list once
const char* const* vfs_list(); // sorted distinct names, null-terminated; owned by the table
void vfs_scan_dir(const char* folder, int32_t prefix_length, int32_t source); // adds loose files below folder
int vfs_entry_cmp(const vfs_entry* a, const vfs_entry* b);                    // name byte-wise, then source; <0, 0, >0
const vfs_entry* vfs_lookup(const char* rest,
                            int* gzip);       // first entry named rest or rest+".gz" ignoring case; null if none
int32_t vfs_entry_count();                    // rows in the table (builds it)
const vfs_entry* vfs_entry_at(int32_t index); // row index in table order, null out of range

// Tests only: forgets the search folders and the table so that the next call rebuilds them
// from the current environment.
void vfs_reset_for_tests();
void vfs_forget_search_dirs(); // the search-folder half of the reset
