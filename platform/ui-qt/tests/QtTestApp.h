#pragma once
// The application and Qt backend every Qt test of the platform runs on (offscreen
// when the machine has no display).
#include <gtest/gtest.h>

#include "platform/ui-qt/QtPlatform.h"
#include "platform/ui/Forms.h"
#include "testing/qt/QtTestPlatform.h"

namespace zel::ui::qt::testing {

class QtAppTest : public ::testing::Test {
protected:
    TApplication app;
    zel::testing::QtTestPlatform platform{app, "zel_ui_qt_test"};
};

}  // namespace zel::ui::qt::testing
