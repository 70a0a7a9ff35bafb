// console_: menu page 16, the console and chat line over the last 50 lines of the console ring, with
// the history of sent lines, the chat rate limit and the slash commands. Game thread only.
#pragma once
#include <cstdint>

#include "common/option.h"

enum : int32_t {
    CONSOLE_HISTORY = 100,   // entries, entry 0 the line being edited
    CONSOLE_LINE_MAX = 119,  // characters of the entry line
    CONSOLE_SCROLL_MAX = 950 // lines the page scrolls back at most
};

extern text_option console_line;                                    // "> ", insert mode
extern char console_history[CONSOLE_HISTORY][CONSOLE_LINE_MAX + 1]; // 1.. the sent lines, newest first
extern int32_t console_history_count;                               // entries in use, entry 0 included (1..100)
extern int32_t console_history_index;                               // the entry shown
extern int32_t console_scroll;                                      // lines scrolled back from the newest, 0..950
extern double last_chat_time;                                       // clock_seconds of the last chat line accepted

// The chat message as the network client queues it (tests put a recorder here); the client's by default.
extern void (*console_queue_chat)(const char* text, int32_t length);

void console_draw();                // page 16 (no backdrop of the menus: a veil of its own)
void console_page_key(int32_t key); // enter sends, up/down recall, page up/down scroll, the rest edits
// Sends the entry line as chat or runs it as a command ("/" or "\" first), as Enter does.
void console_send_line();
// Runs one command line without its "/" or "\": 1 when it was a command that did something (a
// line the page then moves into the history), 0 for no command or "pipe"/"camangle" without a bike.
int32_t console_command(const char* text);
// Writes "@" + the loaded track's folder + ".trackinfo" (five lines, the track hash last) through a
// temporary file. 1 when written; 0 with nothing written without a track, for a folder that is no
// plain data name (".." or absolute), or when the file cannot be made.
int32_t console_write_trackinfo();
// Empties the entry line, the history and the scroll and forgets the last chat (tests).
void console_reset();
