// Scratch files of a test process: everything lives under one private folder that is removed, with
// all it holds, when the process exits, so a test run leaves the temporary folder as it found it.
#pragma once
#include <string>

// The process's private folder under $TMPDIR (or /tmp), made on first use; TMPDIR then points into it.
std::string test_scratch_root();
// A new empty folder under the private folder, its name starting with tag.
std::string test_scratch_dir(const char* tag);
// A new empty file under the private folder, its name starting with tag.
std::string test_scratch_file(const char* tag);
// Points VEXA_LOGFILE at a log file in the private folder unless the caller set one already.
void test_private_log();
// The whole file as bytes; empty when it cannot be read.
std::string test_read_file(const std::string& path);
// Writes bytes as the whole file, making its folders. True when every byte was written.
bool test_write_file(const std::string& path, const std::string& bytes);
