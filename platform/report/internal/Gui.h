#pragma once
namespace zel::report::internal {
// Fonts and painting need a Qt GUI application: the program has one; a tool or a
// test without a screen gets one on the offscreen platform.
void EnsureGuiApplication();
}
