#include "app/hooks.h"

#include "core/engine.h"
#include "script/location.h"
#include "windows/window_records.h"

namespace vantox {

namespace {

void with_box_cursor(Engine& e, const std::function<void()>& show) {
    BoxCursor cursor(e);
    show();
}

}  // namespace

void install_engine_hooks(Engine& e) {
    ReportHooks& hooks = e.core.errors.hooks;
    hooks.script_location = script_error_location;
    hooks.with_box_cursor = with_box_cursor;
}

}  // namespace vantox
