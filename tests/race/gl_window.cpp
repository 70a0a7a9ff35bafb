// The GL window of the bike fixtures the demo tests ride on.
#include "services/gl_test_window.cpp"
