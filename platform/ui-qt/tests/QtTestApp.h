#pragma once
// The application and Qt backend every Qt test of the platform runs on (offscreen
// when the machine has no display).
#include <gtest/gtest.h>

#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Forms.h"

namespace zel::ui::qt::testing {

class QtAppTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { UseOffscreenWhenHeadless(true); }
    int argc = 1;
    char arg0[16] = "zel_ui_qt_test";
    char* argv[2] = {arg0, nullptr};
    TApplication app;
    QtPlatform platform{app, argc, argv};
};

}  // namespace zel::ui::qt::testing
