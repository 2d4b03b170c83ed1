// A target without Qt reaching for a widget: the check must name this line.
#include <QWidget>
int Widgets() { return 0; }
