/*
 * Turns form text into live components. Parser reads the whole text into a Node tree first, so a
 * syntax error is reported before a component of the form is created. LoadFormImpl then applies
 * the root's properties and calls Build for each nested object, which finds its class in the
 * registry, creates it, places it in its parent and applies its own properties. References to
 * components further down wait in the loader until the tree is complete, and the window's fields
 * are filled last. Registration must run base class first, and CheckForm takes the same path with
 * no window object behind it.
 */
#include "platform/ui/FormFile.h"

#include <cctype>
#include <unordered_map>

namespace zel::ui {

void RegisterStandardClasses();  // FormClasses.cpp
void RegisterPopupClasses();     // PopupClasses.cpp
void RegisterLevelGridClasses(); // LevelGrid.cpp

// ---------------------------------------------------------------- registries

namespace {

// Entries in byName are held by unique_ptr, so the base pointers inside other classes and the
// pointers cached in byType stay valid while the map grows. byType also caches a null answer.
struct ClassRegistry {
    std::map<std::string, std::unique_ptr<TComponentClass>, std::less<>> byName;  // names lower-case
    std::unordered_map<std::type_index, const TComponentClass*> byType;          // ClassOf's answers
};

// The cast to unsigned char is needed because std::tolower is undefined for negative char values,
// which bytes above 127 can be.
std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Filled with the model's own classes on first use (the registrations of those
// classes come back here, hence the flag rather than a static initialiser).
ClassRegistry& Classes() {
    static ClassRegistry reg;
    static bool standard = false;
    if (!standard) {
        // Set before the registrations run: each of them calls Classes() again and must get reg
        // back instead of starting the registrations anew. Within and across the three calls a
        // base has to come before the classes derived from it.
        standard = true;
        RegisterStandardClasses();
        RegisterPopupClasses();
        RegisterLevelGridClasses();
    }
    return reg;
}

// A function-local static is built on first use, so form texts can be registered from static
// initialisers in other sources whatever order those run in. Windows() below works the same way.
std::vector<const TFormText*>& Texts() {
    static std::vector<const TFormText*> t;
    return t;
}

std::map<std::string, const TWindowClass& (*)(), std::less<>>& Windows() {
    static std::map<std::string, const TWindowClass& (*)(), std::less<>> w;
    return w;
}

}  // namespace

const std::vector<const TFormText*>& FormTexts() { return Texts(); }
// The constant result lets a call serve as the initialiser of a namespace-scope variable.
bool RegisterFormText(const TFormText* t) {
    Texts().push_back(t);
    return true;
}

EFormError::EFormError(std::string file, int line, const std::string& what)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + what), file_(std::move(file)), line_(line) {}

// Orders property and event names without regard to case, so Caption and CAPTION are one key. The
// argument type is std::string, hence the conversions in FindProperty and FindEvent.
bool TComponentClass::Less::operator()(const std::string& a, const std::string& b) const {
    return Lower(a) < Lower(b);
}

// The class itself counts, since the walk starts at this.
bool TComponentClass::InheritsFrom(std::string_view name) const {
    for (const TComponentClass* c = this; c; c = c->base_)
        if (SameName(c->name_, name)) return true;
    return false;
}

// The nearest class in the base chain wins, so a derived class can replace an inherited setter by
// registering the same name.
const TComponentClass::Setter* TComponentClass::FindProperty(std::string_view name) const {
    for (const TComponentClass* c = this; c; c = c->base_)
        if (auto it = c->props_.find(std::string(name)); it != c->props_.end()) return &it->second;
    return nullptr;
}

const TComponentClass::Event* TComponentClass::FindEvent(std::string_view name) const {
    for (const TComponentClass* c = this; c; c = c->base_)
        if (auto it = c->events_.find(std::string(name)); it != c->events_.end()) return &it->second;
    return nullptr;
}

// The nearest insert_ in the chain decides alone: when it returns false, neither a base's insert_
// nor the SetParent default is tried. The default needs a TWinControl as parent and a TControl as
// child.
bool TComponentClass::Insert(TComponent& parent, TComponent& child) const {
    for (const TComponentClass* c = this; c; c = c->base_)
        if (c->insert_) return c->insert_(parent, child);
    auto* w = dynamic_cast<TWinControl*>(&parent);
    auto* ctl = dynamic_cast<TControl*>(&child);
    if (!w || !ctl) return false;
    ctl->SetParent(w);
    return true;
}

// A name already registered, in whatever case, returns the existing entry and the base argument is
// ignored. The base is looked up before reg[key] makes the slot, so an unknown base throws without
// leaving a null entry that ClassOf would dereference.
TComponentClass& RegisterComponentClassRaw(std::string name, std::string_view base) {
    auto& reg = Classes().byName;
    const std::string key = Lower(name);
    if (auto it = reg.find(key); it != reg.end()) return *it->second;
    const TComponentClass* b = nullptr;
    if (!base.empty()) {
        auto it = reg.find(Lower(base));
        if (it == reg.end()) throw std::logic_error("component class " + name + ": unknown base " + std::string(base));
        b = it->second.get();
    }
    auto& slot = reg[key];
    slot = std::make_unique<TComponentClass>(std::move(name), b);
    // A new class may be a closer match for a type already answered, including one answered with
    // null, so the cached answers are dropped.
    Classes().byType.clear();
    return *slot;
}

// Goes through Classes(), so even the first call counts the built-in classes.
std::size_t ComponentClassCount() { return Classes().byName.size(); }

// Tests each registered class with Is and keeps the one with the longest base chain. With A, B
// based on A and C based on B, the depths are 0, 1 and 2, so a C object matches all three and gets
// C, as does an unregistered C++ subclass of C. At equal depth the first in name order stays.
// Depth counts registered bases, not C++ ones, so a class registered without its base ranks too
// low.
const TComponentClass* ClassOf(const TComponent& c) {
    auto& reg = Classes();
    if (auto it = reg.byType.find(typeid(c)); it != reg.byType.end()) return it->second;
    const TComponentClass* best = nullptr;
    int bestDepth = -1;
    for (const auto& [k, cls] : reg.byName) {
        if (!cls->Is(c)) continue;
        int depth = 0;
        for (const TComponentClass* b = cls->Base(); b; b = b->Base()) ++depth;
        if (depth > bestDepth) best = cls.get(), bestDepth = depth;
    }
    reg.byType[typeid(c)] = best;
    return best;
}

const TComponentClass* FindComponentClass(std::string_view name) {
    auto& reg = Classes().byName;
    auto it = reg.find(Lower(name));
    return it == reg.end() ? nullptr : it->second.get();
}

// Calls get at once to learn the name, but stores the function, not the object. Registering the
// same name again replaces the earlier function.
void RegisterWindowClass(const TWindowClass& (*get)()) { Windows()[Lower(get().Name)] = get; }

// Hands out the address of what the function returns, so a registered function must return a
// reference to an object that outlives its users.
const TWindowClass* FindWindowClass(std::string_view name) {
    auto it = Windows().find(Lower(name));
    return it == Windows().end() ? nullptr : &it->second();
}

// ---------------------------------------------------------------- loader helpers

void TFormLoader::Fail(int line, const std::string& what) const { throw EFormError(text_.File, line, what); }

long long TFormLoader::ExpectInt(const TFormValue& v) const {
    if (v.kind != TFormValue::Kind::Int) Fail(v.Line, "atteso un numero intero");
    return v.Int;
}

// Only the bare words count, in any case: 1, 0 and the quoted 'True' are refused. Fail is
// [[noreturn]], which is why no return follows it.
bool TFormLoader::ExpectBool(const TFormValue& v) const {
    if (v.kind == TFormValue::Kind::Ident) {
        if (SameName(v.Str, "True")) return true;
        if (SameName(v.Str, "False")) return false;
    }
    Fail(v.Line, "atteso True o False");
}

// The reference points into v and is good only as long as v is.
const std::string& TFormLoader::ExpectStr(const TFormValue& v) const {
    if (v.kind != TFormValue::Kind::Str) Fail(v.Line, "attesa una stringa tra apici");
    return v.Str;
}

// An integer is taken as the colour value itself. A name missing from the table ends in the same
// error as a value of the wrong kind.
TColor TFormLoader::ExpectColor(const TFormValue& v) const {
    static const std::pair<const char*, TColor> names[] = {
        {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clOlive", clOlive},
        {"clNavy", clNavy}, {"clPurple", clPurple}, {"clTeal", clTeal}, {"clGray", clGray},
        {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
        {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua}, {"clWhite", clWhite},
        {"clNone", clNone}, {"clDefault", clDefault}, {"clWindow", clWindow}, {"clWindowText", clWindowText},
        {"clBtnFace", clBtnFace}, {"clBtnText", clBtnText}, {"clHighlight", clHighlight},
        {"clHighlightText", clHighlightText}, {"clInfoBk", clInfoBk}, {"clGrayText", clGrayText}};
    if (v.kind == TFormValue::Kind::Int) return static_cast<TColor>(v.Int);
    if (v.kind == TFormValue::Kind::Ident)
        for (const auto& [n, c] : names)
            if (SameName(n, v.Str)) return c;
    Fail(v.Line, "atteso un colore (numero o clNome)");
}

// The root is compared first, so a reference may name the window itself. The kind of v is not
// checked here; callers do that before.
TComponent* TFormLoader::Lookup(const TFormValue& v) const {
    if (SameName(v.Str, root_.Name())) return &root_;
    TComponent* c = root_.FindComponent(v.Str);
    if (!c) Fail(v.Line, "componente sconosciuto: " + v.Str);
    return c;
}

// ---------------------------------------------------------------- parser

namespace {

// Props keeps the order of the file and also repeated names, so setters run in the written order
// and a later line acts on what an earlier one set.
struct Node {
    std::string Name, Class;
    int Line = 0;
    std::vector<std::pair<std::string, TFormValue>> Props;
    std::vector<Node> Children;
};

// Recursive descent over s_, with p_ as byte offset and line_ as the current line. The text is
// viewed, not copied, so it must outlive the parser. The loader serves only to raise errors with
// the file name.
class Parser {
public:
    Parser(const TFormLoader& l, std::string_view text) : l_(l), s_(text) {}

    Node Root() {
        Node n = Object();
        Skip();
        if (p_ < s_.size()) l_.Fail(line_, "testo dopo la fine dell'oggetto principale");
        return n;
    }

private:
    // The one place that passes a newline, which keeps line_ right: strings fail at a newline, and
    // the comment loop stops in front of it so that the next turn counts it.
    void Skip() {
        while (p_ < s_.size()) {
            const char c = s_[p_];
            if (c == '\n') { ++line_; ++p_; }
            else if (c == ' ' || c == '\t' || c == '\r') ++p_;
            else if (c == '/' && p_ + 1 < s_.size() && s_[p_ + 1] == '/') {
                while (p_ < s_.size() && s_[p_] != '\n') ++p_;
            } else break;
        }
    }
    bool IdentChar(char c, bool first) const {
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (!first && std::isdigit(static_cast<unsigned char>(c)));
    }
    std::string Ident(const char* what) {
        Skip();
        if (p_ >= s_.size() || !IdentChar(s_[p_], true)) l_.Fail(line_, std::string("atteso ") + what);
        const std::size_t b = p_;
        while (p_ < s_.size() && IdentChar(s_[p_], false)) ++p_;
        return std::string(s_.substr(b, p_ - b));
    }
    // Does not consume c, but does move p_ and line_ past blanks and comments. It is false at the
    // end of the text, so loops waiting for a closing character need their own end check.
    bool Peek(char c) {
        Skip();
        return p_ < s_.size() && s_[p_] == c;
    }
    void Expect(char c) {
        if (!Peek(c)) l_.Fail(line_, std::string("atteso '") + c + "'");
        ++p_;
    }

    // Reads from 'object' to its matching 'end', calling itself for nested objects. Those two
    // words are tested before anything else, so neither can begin a property name.
    Node Object() {
        Node n;
        Skip();
        n.Line = line_;
        if (!SameName(Ident("'object'"), "object")) l_.Fail(n.Line, "atteso 'object'");
        // A window that may be open more than once at a time (a message box) leaves its name out.
        if (!Peek(':')) n.Name = Ident("il nome del componente");
        Expect(':');
        n.Class = Ident("la classe del componente");
        for (;;) {
            Skip();
            if (p_ >= s_.size()) l_.Fail(line_, "manca 'end' dell'oggetto " + n.Name);
            const int line = line_;
            const std::size_t save = p_;
            std::string word = Ident("una proprietà, 'object' o 'end'");
            if (SameName(word, "end")) return n;
            if (SameName(word, "object")) {
                // Steps back so that the nested call reads 'object' itself. line_ needs no
                // restoring: Skip ran before save was taken, and a word holds no newline.
                p_ = save;
                n.Children.push_back(Object());
                continue;
            }
            // A dotted name becomes one flat key, with blanks around the dots dropped: "A . B = 1"
            // is stored under "A.B", and the setter must be registered under that full name.
            while (Peek('.')) {
                ++p_;
                word += "." + Ident("il nome della proprietà");
            }
            Expect('=');
            TFormValue v = Value();
            // The line of the property name, not of the value's end, so errors in a value spread
            // over several lines point at its first line.
            v.Line = line;
            n.Props.emplace_back(std::move(word), std::move(v));
        }
    }

    // Does not skip blanks, so only parts that touch are joined; the caller must stand on the
    // first character. 'It''s'#33 gives It's! because the doubled quote yields one quote and code
    // 33 is an exclamation mark.
    std::string StringPart() {
        // 'text' with '' for a quote, #nnn for a character code; parts join directly.
        std::string out;
        // Tells the valid empty string '' from no string at all, as out is empty in both cases.
        bool any = false;
        for (;;) {
            if (p_ < s_.size() && s_[p_] == '\'') {
                ++p_;
                for (;;) {
                    if (p_ >= s_.size() || s_[p_] == '\n') l_.Fail(line_, "stringa non chiusa");
                    if (s_[p_] == '\'') {
                        if (p_ + 1 < s_.size() && s_[p_ + 1] == '\'') { out += '\''; p_ += 2; continue; }
                        ++p_;
                        break;
                    }
                    out += s_[p_++];
                }
                any = true;
            } else if (p_ < s_.size() && s_[p_] == '#') {
                ++p_;
                const std::size_t b = p_;
                while (p_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p_]))) ++p_;
                if (b == p_) l_.Fail(line_, "atteso un codice di carattere dopo #");
                // Seven digits hold the highest code, 1114111, and keep std::stoul from
                // overflowing. Zero, surrogates and larger codes are refused next, since
                // surrogates have no valid UTF-8 form.
                if (p_ - b > 7) l_.Fail(line_, "codice di carattere non valido");
                const unsigned long code = std::stoul(std::string(s_.substr(b, p_ - b)));
                if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    l_.Fail(line_, "codice di carattere non valido");
                out += Utf8Char(static_cast<char32_t>(code));
                any = true;
            } else break;
        }
        if (!any) l_.Fail(line_, "attesa una stringa");
        return out;
    }

    // The first character picks the kind, and whatever matches no other branch must be an
    // identifier: True, a colour, a component or a handler. Which of these it is gets decided
    // later by the setter or event.
    TFormValue Value() {
        TFormValue v;
        Skip();
        if (p_ >= s_.size()) l_.Fail(line_, "manca il valore");
        const char c = s_[p_];
        if (c == '\'' || c == '#') {
            v.kind = TFormValue::Kind::Str;
            v.Str = StringPart();
            // Peek and Skip pass newlines, so a long text can continue on the next line after or
            // before a '+'.
            while (Peek('+')) {
                ++p_;
                Skip();
                v.Str += StringPart();
            }
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c)) || c == '$') {
            v.kind = TFormValue::Kind::Int;
            const bool neg = c == '-';
            if (neg) ++p_;
            // The sign comes before the dollar: -$10 is read as negative, then hexadecimal, and
            // gives -16.
            const bool hex = p_ < s_.size() && s_[p_] == '$';
            if (hex) ++p_;
            const std::size_t b = p_;
            while (p_ < s_.size() && (hex ? std::isxdigit(static_cast<unsigned char>(s_[p_]))
                                          : std::isdigit(static_cast<unsigned char>(s_[p_]))))
                ++p_;
            if (b == p_) l_.Fail(line_, "numero non valido");
            // Refuses 12abc as a whole; otherwise 12 would be taken and abc read as the next
            // property.
            if (p_ < s_.size() && IdentChar(s_[p_], false)) l_.Fail(line_, "numero non valido");
            try {
                v.Int = std::stoll(std::string(s_.substr(b, p_ - b)), nullptr, hex ? 16 : 10);
            } catch (const std::out_of_range&) {
                l_.Fail(line_, "numero fuori intervallo");
            }
            // The digits are converted without their sign, so the lowest number that can be
            // written is -9223372036854775807.
            if (neg) v.Int = -v.Int;
        } else if (c == '[') {
            ++p_;
            v.kind = TFormValue::Kind::Set;
            // [] is a valid empty set. After a comma another element is required, so [a,] fails in
            // Ident.
            if (!Peek(']'))
                for (;;) {
                    v.Items.push_back(Ident("un elemento dell'insieme"));
                    if (Peek(']')) break;
                    Expect(',');
                }
            ++p_;
        } else if (c == '<') {
            ++p_;
            v.kind = TFormValue::Kind::Collection;
            while (!Peek('>')) {
                if (p_ >= s_.size()) l_.Fail(line_, "collezione non chiusa");
                if (!SameName(Ident("'item'"), "item")) l_.Fail(line_, "atteso 'item'");
                // The reference stays valid through the loop because the nested Value() call fills
                // a TFormValue of its own and does not touch v.Collection.
                auto& item = v.Collection.emplace_back();
                for (;;) {
                    Skip();
                    const int line = line_;
                    std::string word = Ident("una proprietà o 'end'");
                    if (SameName(word, "end")) break;
                    while (Peek('.')) {
                        ++p_;
                        word += "." + Ident("il nome della proprietà");
                    }
                    Expect('=');
                    TFormValue iv = Value();
                    iv.Line = line;
                    item.emplace_back(std::move(word), std::move(iv));
                }
            }
            ++p_;
        } else if (c == '(') {
            ++p_;
            v.kind = TFormValue::Kind::List;
            // Strings are separated by blanks alone: ('a' 'b') has two items, while ('a''b') has
            // one, a'b. A '+' does not join strings here.
            while (!Peek(')')) {
                if (p_ >= s_.size()) l_.Fail(line_, "lista non chiusa");
                v.Items.push_back(StringPart());
            }
            ++p_;
        } else {
            v.kind = TFormValue::Kind::Ident;
            v.Str = Ident("un valore");
        }
        return v;
    }

    const TFormLoader& l_;
    std::string_view s_;
    std::size_t p_ = 0;
    int line_ = 1;
};

// Events are looked up before properties, so an event hides a property of the same name. Event
// names ignore case, but handler names must match exactly, since Handlers is ordered by plain
// std::less.
void Apply(TFormLoader& l, const TComponentClass& cls, TComponent& c, const Node& n, const TWindowClass* wc,
           void* self) {
    for (const auto& [name, v] : n.Props) {
        if (const auto* ev = cls.FindEvent(name)) {
            if (v.kind != TFormValue::Kind::Ident) l.Fail(v.Line, name + ": atteso il nome di un gestore");
            if (!wc) l.Fail(v.Line, name + ": nessuna classe finestra a cui legare il gestore " + v.Str);
            auto h = wc->Handlers.find(v.Str);
            if (h == wc->Handlers.end()) l.Fail(v.Line, "gestore sconosciuto per " + name + ": " + v.Str);
            // The stored type must equal the event's exactly, because Bind extracts the handler
            // with an any_cast to that type.
            if (h->second.Type != ev->Type) l.Fail(v.Line, "il gestore " + v.Str + " non è adatto all'evento " + name);
            // With no window object the checks above still run; only the binding is left out.
            if (self) ev->Bind(c, h->second.Make(self));
            continue;
        }
        const auto* set = cls.FindProperty(name);
        if (!set) l.Fail(v.Line, "proprietà sconosciuta di " + cls.Name() + ": " + name);
        try {
            (*set)(c, v, l);
        } catch (const EFormError&) {
            throw;
        } catch (const std::exception& e) {
            l.Fail(v.Line, name + ": " + e.what());
        }
    }
}

// The order matters: the component is named first so references can find it, placed before its
// setters run, and complete in its own properties before its children are made.
void Build(TFormLoader& l, TComponent& parent, const TComponentClass& parentClass, const Node& n,
           const TWindowClass* wc, void* self) {
    const TComponentClass* cls = FindComponentClass(n.Class);
    if (!cls) l.Fail(n.Line, "classe sconosciuta: " + n.Class);
    if (!cls->Creatable()) l.Fail(n.Line, "la classe " + n.Class + " non può stare in un modulo");
    // The root is the owner at every depth; nesting only affects Insert. This lets Lookup find
    // components by asking the root alone.
    TComponent* c = cls->Create(&l.Root());
    try {
        c->SetName(n.Name);
    } catch (const std::exception&) {
        l.Fail(n.Line, "nome ripetuto: " + n.Name);
    }
    const bool visual = dynamic_cast<TControl*>(c) != nullptr;
    // A non-control directly under the root needs only its owner. Inside another component, it
    // must be accepted by an insert_ of that class, as the default takes controls only.
    if (&parent != &l.Root() || visual) {
        if (!parentClass.Insert(parent, *c)) l.Fail(n.Line, parentClass.Name() + " non può contenere " + n.Class);
    }
    Apply(l, *cls, *c, n, wc, self);
    for (const Node& child : n.Children) Build(l, *c, *cls, child, wc, self);
}

}  // namespace

// With wc given, the file's root class must match it; with null, wc is looked up from the file. A
// null self checks everything but binds and fills nothing.
void LoadFormImpl(TFormLoader& l, const TWindowClass* wc, void* self) {
    const Node root = Parser(l, l.text_.Text).Root();
    const TComponentClass* base = nullptr;
    if (wc) {
        if (!SameName(root.Class, wc->Name)) l.Fail(root.Line, "la classe del modulo è " + wc->Name + ", non " + root.Class);
        base = FindComponentClass(wc->Base);
    } else {
        wc = FindWindowClass(root.Class);
        if (!wc) l.Fail(root.Line, "classe finestra sconosciuta: " + root.Class);
        base = FindComponentClass(wc->Base);
    }
    // Setters static_cast the component to their class, so the root must really be an instance of
    // the base whose properties it takes.
    if (!base || !base->Is(l.Root())) l.Fail(root.Line, "classe base del modulo sconosciuta: " + wc->Base);
    TComponent& form = l.Root();
    if (!root.Name.empty()) form.SetName(root.Name);
    Apply(l, *base, form, root, wc, self);
    for (const Node& child : root.Children) Build(l, form, *base, child, wc, self);
    // Runs once all components exist and before the loader goes, as the deferred functions refer
    // to both. They must not call Later themselves: growing later_ would invalidate this loop.
    for (auto& f : l.later_) f();
    l.later_.clear();
    // Every declared field needs a component of that name and a fitting class, even when self is
    // null, so a missing one fails the load instead of leaving a null pointer in the window.
    for (const auto& [name, field] : wc->Fields) {
        TComponent* c = form.FindComponent(name);
        if (!c) l.Fail(root.Line, "manca il componente " + name + " che la classe " + wc->Name + " usa");
        if (!field.Fits(c)) l.Fail(root.Line, "il componente " + name + " non è della classe che " + wc->Name + " usa");
        if (self) field.Set(self, c);
    }
}

void LoadForm(TComponent& root, const TWindowClass& wc, void* self) {
    // A std::logic_error rather than EFormError, since there is no file or line to report.
    if (!wc.Form) throw std::logic_error("window class " + wc.Name + " has no form file");
    TFormLoader l(*wc.Form, root);
    LoadFormImpl(l, &wc, self);
}

void CheckForm(const TFormText& text, const std::function<void(TForm&)>& inspect) {
    // The root is made of the window's base class (its properties cast to it),
    // never of the window class itself: no handler runs, no field is filled.
    Owned<TForm> probe(new TForm(nullptr));
    // This first parse only finds the root class, which decides what to create; the probe is there
    // because a loader needs a root. LoadFormImpl parses the text again for the real load.
    TFormLoader pl(text, *probe);
    const Node root = Parser(pl, text.Text).Root();
    const TWindowClass* wc = FindWindowClass(root.Class);
    if (!wc) pl.Fail(root.Line, "classe finestra sconosciuta: " + root.Class);
    const TComponentClass* base = FindComponentClass(wc->Base);
    // Stricter than LoadForm, which is handed a finished root: here the base must also be
    // creatable.
    if (!base || !base->Creatable()) pl.Fail(root.Line, "classe base del modulo sconosciuta: " + wc->Base);
    Owned<TComponent> form(base->Create(nullptr));
    TFormLoader l(text, *form);
    LoadFormImpl(l, wc, nullptr);
    // inspect is skipped when the root is not a TForm, as with a frame whose base is a control
    // class.
    if (auto* f = dynamic_cast<TForm*>(form.get()); f && inspect) inspect(*f);
}

}  // namespace zel::ui
