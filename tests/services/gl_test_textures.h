// Small texture helpers for the GL tests: one-texel textures to draw with, parameter read-back.
#pragma once
#include <GL/gl.h>
#include <cstdint>

// A 1 x 1 RGBA texture of this texel, nearest filtering, bound on the active unit with texturing on.
inline GLuint gl_test_texel_texture(const uint8_t texel[4])
{
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glEnable(GL_TEXTURE_2D);
    return id;
}

// A parameter of this 2D texture (wrap, filter); leaves no texture bound.
inline GLint gl_test_tex_parameter(GLuint name, GLenum which)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexParameteriv(GL_TEXTURE_2D, which, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}
