#pragma once
// The installed fonts through fontconfig, drawn with FreeType as one-bit images. Families are
// listed once per script under the name a Japanese desktop shows, with the other names of their
// faces (an English family name, the family of a condensed or light face) beside it; the
// default faces that Japanese games ask for by name are listed as aliases of the IPA fonts when
// those are there.

#include <memory>

#include "platform/font_source.h"

namespace vantox {

std::unique_ptr<FontSource> make_freetype_font_source();

}  // namespace vantox
