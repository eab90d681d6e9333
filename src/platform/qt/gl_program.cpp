/*
 * Compiles a vertex and a fragment stage and links them into one program. At the first stage that
 * fails it returns 0, with the driver's log in the caller's string. Every shader made along the
 * way is deleted before return.
 */
#include "platform/qt/gl_program.h"

namespace vantox {

namespace {

GLuint compile(QOpenGLFunctions_3_3_Core* gl, GLenum kind, const char* source, std::string& error) {
    GLuint s = gl->glCreateShader(kind);
    gl->glShaderSource(s, 1, &source, nullptr);
    gl->glCompileShader(s);
    GLint ok = 0;
    gl->glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        // One byte short of the buffer, so the zero-filled log stays terminated even when the
        // driver's message is cut off.
        gl->glGetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
        error = log;
        gl->glDeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

GLuint build_gl_program(QOpenGLFunctions_3_3_Core* gl, const char* vertex, const char* fragment, std::string& error) {
    GLuint vs = compile(gl, GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    GLuint fs = compile(gl, GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        gl->glDeleteShader(vs);
        return 0;
    }
    GLuint p = gl->glCreateProgram();
    gl->glAttachShader(p, vs);
    gl->glAttachShader(p, fs);
    gl->glLinkProgram(p);
    // Deleting after the link only flags the attached shaders; they are freed with the program.
    gl->glDeleteShader(vs);
    gl->glDeleteShader(fs);
    GLint ok = 0;
    gl->glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl->glGetProgramInfoLog(p, sizeof(log) - 1, nullptr, log);
        error = log;
        gl->glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace vantox
