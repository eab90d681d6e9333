#pragma once
// Shader programs of the GL device and its packed present.
#include <QOpenGLFunctions_3_3_Core>

#include <string>

namespace vantox {

// The linked program of the two stages, or 0 with the driver's log in error.
GLuint build_gl_program(QOpenGLFunctions_3_3_Core* gl, const char* vertex, const char* fragment, std::string& error);

}  // namespace vantox
