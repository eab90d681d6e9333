#include "effects/layer_blend.h"

namespace vantox {

int blit_layer_over(Engine&, ObjectNode*, ObjectNode*, int64_t, int64_t, int64_t, int64_t, int32_t) { return 0; }
int blit_layer_over_scaled_dest(Engine&, ObjectNode*, ObjectNode*, int64_t, int64_t, int64_t, int64_t, int32_t) {
    return 0;
}
int blend_two_layers(Engine&, ObjectNode*, ObjectNode*, ObjectNode*, int64_t, int64_t, int64_t, int64_t, int64_t,
                     int32_t) {
    return 0;
}
int keep_differing_pixels(Engine&, ObjectNode*, ObjectNode*, int64_t, int64_t, int64_t, int64_t, int64_t, int32_t) {
    return 0;
}
int keep_equal_pixels(Engine&, ObjectNode*, ObjectNode*, int64_t, int64_t, int64_t, int64_t, int64_t, int32_t) {
    return 0;
}
int trim_transparent_edges(Engine&, ObjectNode*, ObjectNode*, int32_t, int32_t) { return 0; }
int expand_canvas(Engine&, ObjectNode*, ObjectNode*, int32_t, int64_t, int64_t, int64_t, int64_t) { return 0; }
int paste_layer_sprite(Engine&, ObjectNode*, ObjectNode*) { return 0; }

}  // namespace vantox
