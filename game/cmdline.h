// The command line: options with two leading dashes (flags, or values as the next argument or after
// "="), a bare "--" ending the options, and at most one file argument naming a demo to play.
#pragma once
#include <cstdint>

struct arg_cursor {
    int32_t remaining;     // arguments not yet consumed
    char** next;           // the next argument
    int32_t options_ended; // set by a bare "--"
};

// 1 when the next argument is the option name (a flag when value is null, which then matches only
// the exact name; else name + "=" + value, or name and the following argument) and has been consumed.
// A value option meeting a bare "--" consumes it, ends the options and returns 0.
int main_match_option(arg_cursor* cursor, const char* name, char** value);

enum : int { CMDLINE_RUN = -1 };
// Parses argv[1 ..] into the run's settings. CMDLINE_RUN to go on; otherwise the status the program
// ends with: 1 after an error (its line written to standard error), 0 after --open-home.
int main_parse_command_line(int argc, char** argv);
