// The services GL test window, for the generated tracks that load with their textures.
#include "services/gl_test_window.cpp"
