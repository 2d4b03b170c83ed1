// The one table: component class -> adapter. A class without a row takes its
// nearest base's adapter (a TDBEdit is shown as a TCustomEdit, a program's own
// panel as a TPanel).
#include <map>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "platform/ui-qt/internal/QtAdapter.h"
#include "platform/ui/FormFile.h"

namespace zel::ui::qt {

namespace {

// Orders names without regard to letter case, so "TButton" and "TBUTTON" are one key. The table's
// lookups depend on it too.
struct Less {
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            // tolower is undefined for negative values, which a plain char may hold, hence the
            // casts.
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    }
};

// Built on the first call, which avoids depending on the order in which the files' static objects
// are constructed. The table keeps bare pointers, so each adapter function must return an object
// that lives as long as the program.
const std::map<std::string, const QtAdapter*, Less>& Table() {
    static const std::map<std::string, const QtAdapter*, Less> table{
        {"TControl", &GraphicAdapter()},
        {"TWinControl", &ContainerAdapter()},
        {"TButton", &PushButtonAdapter()},
        {"TBitBtn", &BitBtnAdapter()},
        {"TSpeedButton", &SpeedButtonAdapter()},
        {"TToolButton", &ToolButtonAdapter()},
        {"TCheckBox", &CheckBoxAdapter()},
        {"TRadioButton", &RadioButtonAdapter()},
        {"TRadioGroup", &RadioGroupAdapter()},
        {"TCustomEdit", &EditAdapter()},
        {"TMemo", &MemoAdapter()},
        {"TComboBox", &ComboBoxAdapter()},
        {"TDBLookupComboBox", &LookupComboAdapter()},
        {"TListBox", &ListBoxAdapter()},
        {"TCheckListBox", &CheckListBoxAdapter()},
        {"TDBGrid", &GridAdapter()},
        {"TTreeList", &TreeListAdapter()},
        {"TDBLevelGrid", &LevelGridAdapter()},
        {"TPageControl", &PageControlAdapter()},
        {"TTabSheet", &TabSheetAdapter()},
        {"TPanel", &PanelAdapter()},
        {"TGroupBox", &GroupBoxAdapter()},
        {"TScrollBox", &ScrollBoxAdapter()},
        {"TStatusBar", &StatusBarAdapter()},
        {"TLabel", &LabelAdapter()},
        {"TImage", &ImageAdapter()},
        {"TSplitter", &SplitterAdapter()},
        {"TBevel", &BevelAdapter()},
        {"TDateTimePicker", &DateTimeAdapter()},
        {"TProgressBar", &ProgressBarAdapter()},
        {"THtmlView", &HtmlViewAdapter()},
        {"TDock", &DockAdapter()},
        {"TCustomPopupEdit", &PopupEditAdapter()},
    };
    return table;
}

}  // namespace

// Walks from the control's own class towards its bases and takes the first class with a row. The
// cache has no lock, so calls belong on one thread.
const QtAdapter& AdapterFor(const TComponent& c) {
    // Asked on every change a control reports: the answer is kept per dynamic type
    // until another class is registered.
    static std::unordered_map<std::type_index, const QtAdapter*> known;
    static std::size_t classes = 0;
    // A new class can change an earlier answer: a type may have been resolved through a base
    // before its own class was registered. A changed count therefore drops the whole cache.
    if (classes != ComponentClassCount()) {
        known.clear();
        classes = ComponentClassCount();
    }
    // typeid on a reference to a polymorphic object gives the dynamic type, so two controls of one
    // C++ class share an entry.
    if (auto k = known.find(typeid(c)); k != known.end()) return *k->second;
    const auto& table = Table();
    // Used when no class on the way up has a row, and also when ClassOf finds no class at all.
    const QtAdapter* found = &GraphicAdapter();
    for (const TComponentClass* cls = ClassOf(c); cls; cls = cls->Base())
        if (auto it = table.find(cls->Name()); it != table.end()) {
            found = it->second;
            break;
        }
    // The fallback is remembered as well, so a type without a row is not walked again.
    known.emplace(typeid(c), found);
    return *found;
}

// ---- what every family does unless it says otherwise

void QtAdapter::Apply(TControl&, QWidget& w, QtRenderer&) const { w.update(); }
bool QtAdapter::Changed(TControl&, QWidget&, Prop, QtRenderer&) const { return false; }
void QtAdapter::ChildMoved(TControl&, QtRenderer&) const {}
void QtAdapter::ChildAdded(TControl&, QtRenderer&) const {}
// A family whose widget should take the keyboard focus has to override this.
Qt::FocusPolicy QtAdapter::FocusPolicy(TControl&) const { return Qt::NoFocus; }
void QtAdapter::BackgroundColored(TControl&, QWidget&) const {}
// The button families override this with true, because their widgets' own clicked signal already
// runs the control's click.
bool QtAdapter::ClicksItself(QWidget*) const { return false; }
bool QtAdapter::TypeReplaced(TControl&, QWidget&, const QString&) const { return false; }

}  // namespace zel::ui::qt
