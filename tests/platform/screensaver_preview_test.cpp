#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include "platform/qt/screensaver_preview_qt.h"

namespace vantox {
namespace screensaver_preview_test {
namespace {

// The program's one application object comes from window_qt_app.cpp.

// Without X11 (the tests run offscreen) there is no foreign window to draw into.
TEST(ScreensaverPreviewQt, OtherDisplaySystemsAreUnsupported) {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == "xcb") GTEST_SKIP() << "runs on X11";
    QtScreensaverPreview preview;
    PreviewPicture picture{2, 1, {0xFFFF0000u, 0xFF00FF00u}};
    EXPECT_EQ(preview.run(12345, picture), ScreensaverPreview::Result::Unsupported);
}

// On X11 (run under xvfb-run with QT_QPA_PLATFORM=xcb): the preview shows inside the named
// window and ends when that window is destroyed.
TEST(ScreensaverPreviewQt, PreviewEndsWithItsParentWindow) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) GTEST_SKIP() << "needs X11";
    xcb_connection_t* c = x11->connection();
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t parent = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, parent, screen->root, 0, 0, 152, 112, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, parent);
    xcb_flush(c);
    bool had_child = false;
    QTimer::singleShot(600, [&] {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
        had_child = tree && xcb_query_tree_children_length(tree) == 1;
        std::free(tree);
        xcb_destroy_window(c, parent);
        xcb_flush(c);
    });
    QtScreensaverPreview preview;
    PreviewPicture picture{2, 1, {0xFFFF0000u, 0xFF00FF00u}};
    EXPECT_EQ(preview.run(int64_t(parent), picture), ScreensaverPreview::Result::Closed);
    EXPECT_TRUE(had_child);
    EXPECT_EQ(preview.run(int64_t(parent), picture), ScreensaverPreview::Result::NoWindow);
}

}  // namespace
}  // namespace screensaver_preview_test
}  // namespace vantox
