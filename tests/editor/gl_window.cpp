// The GL window of the editor's tests that load a track, shared with the services tests.
#include "services/gl_test_window.cpp"
