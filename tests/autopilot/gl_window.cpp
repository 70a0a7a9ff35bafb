// The drawing tests' GL window, shared with the services tests.
#include "services/gl_test_window.cpp"
