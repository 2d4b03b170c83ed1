#pragma once
// The window host's windows as Qt widgets.
#include <memory>

#include "windowhost/ZWH.UI.Windows.h"

class QWidget;

namespace ZWH::UI::QtViews {

// Views over Qt; a closed progress window leaves the host's table once its
// widget is gone. Runs on the thread of the QApplication.
std::shared_ptr<IViewFactory> NewQtViewFactory(THost& host);

// The widget of a view, for screenshots.
QWidget* WidgetOf(ITaskDialogView& view);
QWidget* WidgetOf(IProgressView& view);
// Builds the dialog's widget without showing it modally.
void Prepare(ITaskDialogView& view, TZwhTaskDialog& dialog);

}  // namespace ZWH::UI::QtViews
