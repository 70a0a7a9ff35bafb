#pragma once
#include <string>

extern std::string fake_last_log;         // the last line the fake log got
bool fake_platform_active();              // true when the weak fakes are the ones linked
