#pragma once
#include <QFont>

namespace zel::report {
struct ReportObject;
}

namespace zel::report::internal {
// Fonts and painting need a Qt GUI application: the program has one; a tool or a
// test without a screen gets one on the offscreen platform.
void EnsureGuiApplication();
// The font a text object is measured and painted with. Without ligatures: a PDF's
// text must read back letter by letter ("ff" as two letters), also after a print
// queue has turned it into PostScript and back.
QFont FontOf(const ReportObject& o);
}
