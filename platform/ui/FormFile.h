#pragma once
// Form files: a window's components, their properties and nesting, and which
// handler each event calls, described as text and compiled into the program.
//
//   object FInformazioni: TFInformazioni
//     Caption = 'Dati azienda'
//     OnShow = FormShow
//     object BtnOk: ZelBitBtn
//       Left = 200
//       Caption = 'OK'
//       OnClick = BtnOkClick
//     end
//   end
//
// The loader creates each component through the class registry (TComponentClass:
// a factory, typed property setters and event slots per class, inherited from
// the base class), owned by the window and placed in the object it is nested in.
// Events bind by name to the handlers the window class declares (TWindowClass),
// and the window's component fields are filled by name. Any wrong class,
// property, value, handler or field fails the whole load with EFormError
// ("<file>:<line>: <what>"); a window never opens half built.
#include <any>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <type_traits>
#include <vector>

#include "platform/ui/Forms.h"

namespace zel::ui {

// A form file compiled into the program (zel_add_forms in CMake makes one per file).
struct TFormText {
    const char* File;  // path from the repository root, for messages
    const char* Text;
};
// Every compiled form file linked into this executable.
const std::vector<const TFormText*>& FormTexts();
bool RegisterFormText(const TFormText* t);

class EFormError : public std::runtime_error {
public:
    EFormError(std::string file, int line, const std::string& what);
    const std::string& File() const { return file_; }
    int Line() const { return line_; }

private:
    std::string file_;
    int line_;
};

// A property value as written in the file.
struct TFormValue {
    enum class Kind { Int, Str, Ident, Set, List, Collection } kind = Kind::Int;
    long long Int = 0;
    std::string Str;                 // string text, or the identifier
    std::vector<std::string> Items;  // set members or list strings
    // <item Name = value ... end ...>: the items of a collection (a grid's columns).
    std::vector<std::vector<std::pair<std::string, TFormValue>>> Collection;
    int Line = 0;
};

class TFormLoader;

// ---- component classes

class TComponentClass {
public:
    using Setter = std::function<void(TComponent&, const TFormValue&, TFormLoader&)>;
    using Binder = std::function<void(TComponent&, const std::any& handler)>;
    struct Event {
        std::type_index Type;
        Binder Bind;
    };

    TComponentClass(std::string name, const TComponentClass* base) : name_(std::move(name)), base_(base) {}
    const std::string& Name() const { return name_; }
    const TComponentClass* Base() const { return base_; }
    bool InheritsFrom(std::string_view name) const;

    const Setter* FindProperty(std::string_view name) const;
    const Event* FindEvent(std::string_view name) const;
    // Creates an instance owned by owner (null for the root class of a window).
    TComponent* Create(TComponent* owner) const { return create_ ? create_(owner) : nullptr; }
    bool Creatable() const { return static_cast<bool>(create_); }
    // Puts child into parent (the object it is nested in); false when it cannot hold it.
    bool Insert(TComponent& parent, TComponent& child) const;
    // Whether c is an instance of this class (or of a class derived from it).
    bool Is(const TComponent& c) const { return is_ && is_(&c); }

private:
    template <class T> friend class TClassBuilder;
    struct Less {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::string name_;
    const TComponentClass* base_;
    std::function<TComponent*(TComponent*)> create_;
    std::function<bool(const TComponent*)> is_;
    std::function<bool(TComponent&, TComponent&)> insert_;
    std::map<std::string, Setter, Less> props_;
    std::map<std::string, Event, Less> events_;
};

// Looks a class up by name (case-insensitive); nullptr when absent.
const TComponentClass* FindComponentClass(std::string_view name);
// The most derived registered class c is an instance of (a backend picks its
// adapter by it); nullptr only for what is not even a TComponent.
const TComponentClass* ClassOf(const TComponent& c);
// How many classes are registered (grows with every registration: caches built on
// ClassOf's answers start again when it changed).
std::size_t ComponentClassCount();

// Describes one class: RegisterComponentClass<TBot>("TBot", "TImage").Int("Gruppo", &TBot::SetGruppo)...
template <class T>
class TClassBuilder {
public:
    explicit TClassBuilder(TComponentClass& c) : c_(c) {
        c_.is_ = [](const TComponent* x) { return dynamic_cast<const T*>(x) != nullptr; };
        if constexpr (!std::is_abstract_v<T> && std::is_constructible_v<T, TComponent*>)
            c_.create_ = [](TComponent* owner) -> TComponent* { return new T(owner); };
    }
    // The class is only a base or a window root: the loader never creates it.
    TClassBuilder& Abstract() { c_.create_ = nullptr; return *this; }

    TClassBuilder& Prop(std::string name, std::function<void(T&, const TFormValue&, TFormLoader&)> f) {
        c_.props_[std::move(name)] = [f = std::move(f)](TComponent& c, const TFormValue& v, TFormLoader& l) {
            f(static_cast<T&>(c), v, l);
        };
        return *this;
    }
    template <class V> TClassBuilder& Int(std::string name, void (T::*set)(V));
    TClassBuilder& Bool(std::string name, void (T::*set)(bool));
    template <class S> TClassBuilder& Str(std::string name, void (T::*set)(S));
    template <class E> TClassBuilder& Enum(std::string name, void (T::*set)(E), std::vector<std::pair<const char*, E>> names);
    template <class V> TClassBuilder& Set(std::string name, void (T::*set)(V), std::vector<std::pair<const char*, unsigned>> names);
    TClassBuilder& Color(std::string name, void (T::*set)(TColor));
    TClassBuilder& Strings(std::string name, TStrings& (T::*get)());
    // A reference to another component of the window, resolved once all exist.
    template <class R> TClassBuilder& Ref(std::string name, void (T::*set)(R*));
    template <class F> TClassBuilder& Event(std::string name, F T::*slot) {
        c_.events_.emplace(std::move(name), TComponentClass::Event{
            typeid(F), [slot](TComponent& c, const std::any& h) { static_cast<T&>(c).*slot = std::any_cast<const F&>(h); }});
        return *this;
    }
    // How a nested object enters this one (default for controls: SetParent).
    TClassBuilder& Insert(std::function<bool(T&, TComponent&)> f) {
        c_.insert_ = [f = std::move(f)](TComponent& p, TComponent& c) { return f(static_cast<T&>(p), c); };
        return *this;
    }

private:
    TComponentClass& c_;
};

// Registers (or returns the registration of) a class; base names a registered class.
TComponentClass& RegisterComponentClassRaw(std::string name, std::string_view base);
template <class T>
TClassBuilder<T> RegisterComponentClass(std::string name, std::string_view base = {}) {
    return TClassBuilder<T>(RegisterComponentClassRaw(std::move(name), base));
}

// ---- window classes

// What a window class offers a form file: its handlers (by name, with the
// event type each fits) and its component fields (by name, with their class).
class TWindowClass {
public:
    struct Handler {
        std::type_index Type;
        std::function<std::any(void* self)> Make;
    };
    struct Field {
        std::function<bool(TComponent*)> Fits;
        std::function<void(void* self, TComponent*)> Set;
        std::string TypeName;
    };

    std::string Name;             // the root class written in the form file
    std::string Base = "TForm";   // the component class whose properties the root takes
    const TFormText* Form = nullptr;
    std::map<std::string, Handler, std::less<>> Handlers;
    std::map<std::string, Field, std::less<>> Fields;
    // Makes a Handler of method m: a method whose first parameter is not the
    // sender fits the event that passes the sender first.
    template <class T, class... A>
    static Handler MakeHandler(void (T::*m)(A...));
};

template <class T>
class TWindowClassOf : public TWindowClass {
public:
    TWindowClassOf(std::string name, const TFormText& form, std::string base = "TForm") {
        Name = std::move(name);
        Form = &form;
        Base = std::move(base);
    }
    template <class M> TWindowClassOf& On(std::string name, M m) {
        Handlers.emplace(std::move(name), MakeHandler(m));
        return *this;
    }
    template <class C> TWindowClassOf& Component(std::string name, C* T::*field) {
        Fields.emplace(std::move(name), Field{[](TComponent* c) { return dynamic_cast<C*>(c) != nullptr; },
                                              [field](void* self, TComponent* c) {
                                                  static_cast<T*>(self)->*field = dynamic_cast<C*>(c);
                                              },
                                              typeid(C).name()});
        return *this;
    }
};

// Window classes by root class name, for the test that loads every form file.
void RegisterWindowClass(const TWindowClass& (*get)());
const TWindowClass* FindWindowClass(std::string_view name);

// Builds window `self` (whose form class is wc) from its form file: sets the
// root's properties, creates the components, binds events to self's handlers and
// fills self's component fields.
// The root may also be a control made of parts (a frame: the record navigator),
// whose Base names the control class it derives from.
void LoadForm(TComponent& root, const TWindowClass& wc, void* self);
template <class T> void LoadForm(T& self, const TWindowClass& wc) { LoadForm(static_cast<TComponent&>(self), wc, &self); }
// The same checks on a plain form without binding handlers or fields: what a test
// runs over every form file.
// `inspect`, when given, sees the loaded form (as its base class) before it goes.
void CheckForm(const TFormText& text, const std::function<void(TForm&)>& inspect = {});

// ---- the loader's state, for property setters

class TFormLoader {
public:
    TFormLoader(const TFormText& text, TComponent& root) : text_(text), root_(root) {}
    [[noreturn]] void Fail(int line, const std::string& what) const;
    long long ExpectInt(const TFormValue& v) const;
    bool ExpectBool(const TFormValue& v) const;
    const std::string& ExpectStr(const TFormValue& v) const;
    TColor ExpectColor(const TFormValue& v) const;
    // Runs f once every component of the window exists (references).
    void Later(std::function<void()> f) { later_.push_back(std::move(f)); }
    TComponent* Lookup(const TFormValue& v) const;  // a component of the window by name, or Fail
    bool Exists(const std::string& name) const { return SameName(name, root_.Name()) || root_.FindComponent(name); }
    TComponent& Root() const { return root_; }

private:
    friend void LoadFormImpl(TFormLoader&, const TWindowClass*, void*);
    const TFormText& text_;
    TComponent& root_;
    std::vector<std::function<void()>> later_;
};

// ---- templates

namespace detail {
template <class... A> struct FirstIsSender : std::false_type {};
template <class... A> struct FirstIsSender<TObject*, A...> : std::true_type {};
}  // namespace detail

template <class T, class... A>
TWindowClass::Handler TWindowClass::MakeHandler(void (T::*m)(A...)) {
    if constexpr (detail::FirstIsSender<A...>::value) {
        using F = std::function<void(A...)>;
        return {typeid(F), [m](void* self) {
                    return std::any(F([t = static_cast<T*>(self), m](A... a) { (t->*m)(std::forward<A>(a)...); }));
                }};
    } else {
        using F = std::function<void(TObject*, A...)>;
        return {typeid(F), [m](void* self) {
                    return std::any(F([t = static_cast<T*>(self), m](TObject*, A... a) { (t->*m)(std::forward<A>(a)...); }));
                }};
    }
}

template <class T> template <class V>
TClassBuilder<T>& TClassBuilder<T>::Int(std::string name, void (T::*set)(V)) {
    return Prop(std::move(name), [set](T& c, const TFormValue& v, TFormLoader& l) {
        using N = std::remove_cvref_t<V>;
        const long long x = l.ExpectInt(v);
        if (x < static_cast<long long>(std::numeric_limits<N>::min()) ||
            (x > 0 && static_cast<unsigned long long>(x) > static_cast<unsigned long long>(std::numeric_limits<N>::max())))
            l.Fail(v.Line, "numero fuori intervallo");
        (c.*set)(static_cast<N>(x));
    });
}
template <class T>
TClassBuilder<T>& TClassBuilder<T>::Bool(std::string name, void (T::*set)(bool)) {
    return Prop(std::move(name), [set](T& c, const TFormValue& v, TFormLoader& l) { (c.*set)(l.ExpectBool(v)); });
}
template <class T> template <class S>
TClassBuilder<T>& TClassBuilder<T>::Str(std::string name, void (T::*set)(S)) {
    return Prop(std::move(name), [set](T& c, const TFormValue& v, TFormLoader& l) { (c.*set)(l.ExpectStr(v)); });
}
template <class T> template <class E>
TClassBuilder<T>& TClassBuilder<T>::Enum(std::string name, void (T::*set)(E), std::vector<std::pair<const char*, E>> names) {
    return Prop(std::move(name), [set, names = std::move(names)](T& c, const TFormValue& v, TFormLoader& l) {
        if (v.kind == TFormValue::Kind::Ident)
            for (const auto& [n, e] : names)
                if (SameName(n, v.Str)) return (c.*set)(e);
        std::string known;
        for (const auto& [n, e] : names) known += (known.empty() ? "" : ", ") + std::string(n);
        l.Fail(v.Line, "valore non ammesso (" + known + ")");
    });
}
template <class T> template <class V>
TClassBuilder<T>& TClassBuilder<T>::Set(std::string name, void (T::*set)(V), std::vector<std::pair<const char*, unsigned>> names) {
    return Prop(std::move(name), [set, names = std::move(names)](T& c, const TFormValue& v, TFormLoader& l) {
        if (v.kind != TFormValue::Kind::Set) l.Fail(v.Line, "atteso un insieme [..]");
        unsigned bits = 0;
        for (const auto& m : v.Items) {
            bool found = false;
            for (const auto& [n, b] : names)
                if (SameName(n, m)) { bits |= b; found = true; }
            if (!found) l.Fail(v.Line, "elemento non ammesso: " + m);
        }
        (c.*set)(static_cast<std::remove_cvref_t<V>>(bits));
    });
}
template <class T>
TClassBuilder<T>& TClassBuilder<T>::Color(std::string name, void (T::*set)(TColor)) {
    return Prop(std::move(name), [set](T& c, const TFormValue& v, TFormLoader& l) { (c.*set)(l.ExpectColor(v)); });
}
template <class T>
TClassBuilder<T>& TClassBuilder<T>::Strings(std::string name, TStrings& (T::*get)()) {
    return Prop(std::move(name), [get](T& c, const TFormValue& v, TFormLoader& l) {
        if (v.kind != TFormValue::Kind::List) l.Fail(v.Line, "attesa una lista di stringhe ( .. )");
        (c.*get)().Assign(v.Items);
    });
}
template <class T> template <class R>
TClassBuilder<T>& TClassBuilder<T>::Ref(std::string name, void (T::*set)(R*)) {
    return Prop(std::move(name), [set](T& c, const TFormValue& v, TFormLoader& l) {
        if (v.kind != TFormValue::Kind::Ident) l.Fail(v.Line, "atteso il nome di un componente");
        // A component already made is set now, in the file's order (a menu item's
        // caption written after its action stays); one further down is set at the end.
        auto resolve = [&c, set, v, &l] {
            auto* r = dynamic_cast<R*>(l.Lookup(v));
            if (!r) l.Fail(v.Line, "il componente " + v.Str + " non è del tipo richiesto");
            (c.*set)(r);
        };
        if (l.Exists(v.Str)) resolve();
        else l.Later(resolve);
    });
}

}  // namespace zel::ui

// Names the compiled form file <id>.zfm (added with zel_add_forms): use at
// namespace scope in the window's source, then zel::forms::<id>.
#define ZEL_FORM(id)                                \
    namespace zel::forms {                          \
    extern const ::zel::ui::TFormText id;           \
    }
