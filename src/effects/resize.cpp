#include "effects/resize.h"

namespace vantox {

int resize_layer_rect(Engine&, ObjectNode*, ObjectNode*, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t,
                      int32_t, int32_t) {
    return 0;
}
int rotate_layer(Engine&, ObjectNode*, ObjectNode*, int64_t, int64_t, int64_t, int64_t, int32_t, int32_t,
                 int32_t) {
    return 0;
}

}  // namespace vantox
