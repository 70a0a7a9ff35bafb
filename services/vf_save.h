// vf_save_: a player's file replaced whole or not at all. The new contents go to a temporary file of
// this writer's own beside the file (another game on the same home folder never shares it), which is
// renamed over the file once it is complete; a failed save leaves the old file and no temporary one.
#pragma once
#include <cstdint>

#include "services/vf.h"
#include "services/vfs.h"

struct vf_save {
    vf_stream* stream;             // the temporary file being written; null when the save did not begin
    char name[VFS_PATH_MAX + 1];   // the name as asked (for messages)
    char target[VFS_PATH_MAX + 1]; // the real file replaced: in the home folder for "@" names, a link's target
    char temp[VFS_PATH_MAX + 1];   // this writer's temporary file, in the target's folder
    int32_t mode;                  // permission bits the new file gets (the old file's when it had one)
};

// Opens this writer's temporary file for name ("@" names: the home folder only, never a later search
// folder). Null when it cannot: the reason is said once on the console. A file that exists but cannot
// be read is never replaced (it may hold what the player cannot see).
vf_stream* vf_save_begin(vf_save* save, const char* name);
// Closes the stream, checks every byte reached the file and renames it over the target. 1 when the
// target now holds the new contents; 0 when the old file stays (said once on the console).
int32_t vf_save_end(vf_save* save);
// Closes and removes the temporary file without touching the target (a recording that could not finish).
void vf_save_abandon(vf_save* save);
// The real paths a save of name would use: the target and the temporary file's pattern. 1 when name
// can be saved at all. Tests and the messages use it.
int32_t vf_save_target(const char* name, char* target, int32_t size);
// Forgets which names were already reported, so the next failure of each is said again (tests).
void vf_save_forget_reports();
