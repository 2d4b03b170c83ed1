/*
 * Holds shop data as a tree of named fields, each a leaf with text or a list with children, and
 * turns XML into such trees and back. Lookups by name return pointers into the tree, which stays
 * the owner. TPrestaXML keeps a libxml2 document and a pointer to the element of interest in it:
 * ReadFields copies elements into fields, SetField copies fields into elements. ReadAnswer gets
 * its fields from parser events instead, without building a document.
 */
#include "eshop/PrestaFields.h"

#include <cmath>
#include <stdexcept>

#include "platform/core/Format.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"

namespace Zel2Prestashop {

namespace {

const char* kXlink = "http://www.w3.org/1999/xlink";

std::string Name(const xmlNode* n) { return n && n->name ? reinterpret_cast<const char*>(n->name) : std::string(); }
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

std::string Lower(std::string s) {
    // tolower is undefined for negative values other than EOF, so the byte goes through unsigned
    // char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The attribute's name as written: "xlink:href" for a namespaced one.
std::string AttrName(const xmlAttr* a) {
    std::string n = reinterpret_cast<const char*>(a->name);
    // libxml2 keeps prefix and name apart; joined, they give the "xlink:href" that SetField looks
    // for when it leaves links out.
    if (a->ns && a->ns->prefix) n = std::string(reinterpret_cast<const char*>(a->ns->prefix)) + ":" + n;
    return n;
}

std::string TextOf(xmlNode* n) {
    // Gathers the text of the node and all below it into an allocated copy, which has to be freed
    // here.
    xmlChar* c = xmlNodeGetContent(n);
    std::string s = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return s;
}

void ReadAttrs(xmlNode* n, TPrestaField& f) {
    for (xmlAttr* a = n->properties; a; a = a->next) {
        // The last argument has entities replaced by their text. An attribute without text can
        // give null, which is stored as an empty value.
        xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
        f.Attr(AttrName(a), v ? reinterpret_cast<const char*>(v) : "");
        xmlFree(v);
    }
}

}  // namespace

std::string TPrestaField::Attr(const std::string& name) const {
    // A missing attribute and an empty one look the same to the caller.
    auto it = _attrs.find(name);
    return it == _attrs.end() ? std::string() : it->second;
}

TPrestaFieldPtr TPrestaField::Clone() const {
    auto c = std::make_unique<TPrestaField>(_name, _dict);
    if (!_attrs.empty()) c->_attrs = _attrs;
    c->_value = _value;
    c->_values.reserve(_values.size());
    // Children are cloned in turn, so the copy shares no field with its source.
    for (const auto& v : _values) c->_values.push_back(v->Clone());
    return c;
}

// 12.5 becomes "12.50" whatever the locale; further decimals are rounded away.
void TPrestaField::Put(double value) { _value = zel::Format("%.2f", {value}, zel::InvariantFormatSettings()); }

// Empty counts as 0. stoll stops at the first character that doesn't fit, so "12.0" gives 12 with
// used = 2 of 4 and is refused. Text that doesn't start with a number, or one out of range, throws
// from stoll itself.
long long TPrestaField::AsInteger() const {
    if (_value.empty()) return 0;
    std::size_t used = 0;
    const long long v = std::stoll(_value, &used);
    if (used != _value.size()) throw zel::SysUtils::Exception("'" + _value + "' non è un valore intero valido.");
    return v;
}

double TPrestaField::AsFloat() const {
    if (_value.empty()) return 0;
    // The shop writes a point whatever the locale this program runs under.
    double v = 0;
    if (!zel::TryStrToFloat(_value, v, '.')) throw zel::SysUtils::Exception("'" + _value + "' non è un numero valido.");
    return v;
}

bool TPrestaField::AsBoolean() const {
    const std::string v = Lower(_value);
    // Whatever is not listed here is true, "2" and "off" included.
    return !(v.empty() || v == "0" || v == "false" || v == "no");
}

// Returns the first of equal names, or null; the field still belongs to this one.
TPrestaField* TPrestaField::Get(const std::string& name) const {
    for (const auto& v : _values)
        if (v->_name == name) return v.get();
    return nullptr;
}

// Null means the field is absent; a list under the name is an error.
TPrestaField* TPrestaField::GetVar(const std::string& name) const {
    TPrestaField* f = Get(name);
    if (f && f->_dict) throw zel::SysUtils::Exception("Il campo \"" + name + "\" non è un valore semplice.");
    return f;
}

// A container the shop sends empty is read as an empty leaf, so it becomes a list here, on first
// use. The replacement moves it to the end, drops its attributes and leaves pointers to the old
// leaf dangling. A leaf with more than white space throws.
TPrestaField* TPrestaField::GetDict(const std::string& name) {
    for (auto it = _values.begin(); it != _values.end(); ++it) {
        if ((*it)->_name != name) continue;
        if ((*it)->_dict) return it->get();
        if ((*it)->_value.find_first_not_of(" \t\r\n") != std::string::npos) throw zel::SysUtils::Exception("Il campo \"" + name + "\" non è un elenco.");
        // The erase invalidates the iterator, so the method has to return without going on with
        // the loop.
        _values.erase(it);
        return &Append(name);
    }
    return nullptr;
}

std::vector<TPrestaField*> TPrestaField::GetAll(const std::string& name) const {
    std::vector<TPrestaField*> r;
    for (const auto& v : _values)
        if (v->_name == name) r.push_back(v.get());
    return r;
}

// With a value Append adds a leaf, with a name alone a list. Neither looks for a field of that
// name, so duplicates are possible, as language entries need. The reference stays valid while
// siblings are added, since children are held by pointer.
TPrestaField& TPrestaField::Append(std::string name, std::string value) {
    _values.push_back(NewVariant(std::move(name)));
    _values.back()->_value = std::move(value);
    return *_values.back();
}

TPrestaField& TPrestaField::Append(const std::string& name) {
    _values.push_back(NewDictionary(name));
    return *_values.back();
}

TPrestaField& TPrestaField::PutDict(const std::string& name) {
    // Existing children are kept; a caller that wants a fresh list clears them, as BuildInto does.
    if (TPrestaField* d = GetDict(name)) return *d;
    return Append(name);
}

bool TPrestaField::Remove(const std::string& name) {
    const auto before = _values.size();
    // Takes out all fields of the name, not just the first that Get would find.
    std::erase_if(_values, [&](const TPrestaFieldPtr& v) { return v->_name == name; });
    return _values.size() != before;
}

// Translations are leaves named language, told apart by their id attribute. Ids are compared as
// text, so 1 matches "1" but not "01". No match gives an empty string.
std::string TPrestaField::GetLoc(int languageId) const {
    const std::string id = std::to_string(languageId);
    for (const auto& v : _values)
        if (v->_name == "language" && !v->_dict && v->Attr("id") == id) return v->_value;
    return {};
}

std::string TPrestaField::GetLoc(const std::string& name, int languageId) {
    // Even this read can change the tree, as GetDict may turn an empty leaf into a list; hence the
    // method is not const.
    TPrestaField* d = GetDict(name);
    return d ? d->GetLoc(languageId) : std::string();
}

void TPrestaField::PutLoc(int languageId, const std::string& value) {
    const std::string id = std::to_string(languageId);
    for (auto& v : _values)
        if (v->_name == "language" && !v->_dict && v->Attr("id") == id) {
            v->_value = value;
            return;
        }
    // A language not there yet gets a leaf of its own at the end.
    Append("language", value).Attr("id", id);
}

// Changes the languages already present and adds none, so an empty list stays empty.
void TPrestaField::PutAllLoc(const std::string& value) {
    for (auto& v : _values)
        if (v->_name == "language" && !v->_dict) v->_value = value;
}

// ---- documents ---------------------------------------------------------------------------------

TPrestaXML TPrestaXML::Blank(const std::string& element) {
    // The name goes into the markup as it is, so it has to be a valid XML name.
    return Parse(element, "<prestashop xmlns:xlink=\"" + std::string(kXlink) + "\"><" + element + "/></prestashop>");
}

TPrestaXML TPrestaXML::Parse(const std::string& element, const std::string& xml) {
    TPrestaXML x;
    // "prestashop" itself: the document's own element.
    x._doc = zel::xml::ParseOutsideXml(xml, element + ".xml");
    xmlNode* top = xmlDocGetRootElement(x._doc.get());
    // The wanted element is either the first match among the children of a prestashop root or the
    // root itself. _root only points into _doc, so it is good as long as that document lives.
    if (Name(top) == "prestashop" && element != "prestashop") {
        for (xmlNode* c = top->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE && Name(c) == element) {
                x._root = c;
                break;
            }
    } else if (Name(top) == element) {
        x._root = top;
    }
    if (!x._root) throw zel::SysUtils::EArgumentException("_TPrestaXML: Root node not found.");
    return x;
}

TPrestaXML TPrestaXML::Parse(xmlNode* element) {
    TPrestaXML x;
    x._doc = zel::xml::ParseOutsideXml("<prestashop xmlns:xlink=\"" + std::string(kXlink) + "\"/>", "prestashop.xml");
    // Copies the whole subtree into a document of its own, so the result outlives the one the
    // element came from. xmlAddChild then takes the copy over and returns it.
    xmlNode* copy = xmlDocCopyNode(element, x._doc.get(), 1);
    x._root = xmlAddChild(xmlDocGetRootElement(x._doc.get()), copy);
    return x;
}

std::string TPrestaXML::ToString() const {
    xmlChar* mem = nullptr;
    int size = 0;
    // The library allocates the text and gives its length in size; s copies it before it is freed.
    xmlDocDumpMemoryEnc(_doc.get(), &mem, &size, "UTF-8");
    std::string s(reinterpret_cast<const char*>(mem), size);
    xmlFree(mem);
    return s;
}

std::string TPrestaXML::ElementToString(xmlNode* element) const {
    xmlBuffer* buf = xmlBufferCreate();
    // The zeros ask for no indentation, so no white space is added between elements. A null
    // element stands for the root.
    xmlNodeDump(buf, _doc.get(), element ? element : _root, 0, 0);
    std::string s(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    return s;
}

// Adds a new child even beside one of the same name. An empty name stands for the parent itself.
xmlNode* TPrestaXML::SetField(xmlNode* parent, const std::string& name) {
    if (!parent) parent = _root;
    if (name.empty()) return parent;
    return xmlNewChild(parent, nullptr, X(name), nullptr);
}

xmlNode* TPrestaXML::SetField(xmlNode* parent, const std::string& name, const std::string& raw) {
    xmlNode* n = SetField(parent, name);
    // Clears first, since with an empty name n is the parent and may already hold content. The
    // next call takes raw as plain text, so "A & B" needs no escaping by the caller.
    xmlNodeSetContentLen(n, nullptr, 0);
    xmlNodeAddContentLen(n, X(raw), static_cast<int>(raw.size()));
    return n;
}

void TPrestaXML::SetField(xmlNode* parent, const TPrestaField& field) {
    // A nameless field stands for the element itself; BuildInto relies on this to fill a resource
    // element with its top fields.
    xmlNode* n = field.Name().empty() ? (parent ? parent : _root) : SetField(parent, field.Name());
    for (const auto& [k, v] : field.Attrs()) {
        // The shop's links are read but never sent back.
        if (k == "xmlns:xlink" || k == "xlink:href") continue;
        xmlSetProp(n, X(k), X(v));
    }
    if (!field.IsDictionary()) {
        // An empty value adds no text node, so the element stays without content.
        if (!field.Value().empty()) xmlNodeAddContentLen(n, X(field.Value()), static_cast<int>(field.Value().size()));
        return;
    }
    for (const auto& c : field.Values()) SetField(n, *c);
}

xmlNode* TPrestaXML::GetField(xmlNode* parent, const std::string& name) const {
    if (!parent) parent = _root;
    if (name.empty()) return parent;
    // Looks at direct children only and throws when none fits, unlike TPrestaField::Get, which
    // returns null.
    for (xmlNode* c = parent->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && Name(c) == name) return c;
    throw zel::SysUtils::EArgumentException("Field \"" + name + "\" not found.");
}

void TPrestaXML::ReadFields(xmlNode* parent, TPrestaField& dictionary) {
    // Earlier children are replaced; the attributes of dictionary itself are neither cleared nor
    // read.
    dictionary.Values().clear();
    for (xmlNode* c = parent->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        bool hasElements = false;
        for (xmlNode* g = c->children; g; g = g->next)
            if (g->type == XML_ELEMENT_NODE) hasElements = true;
        // One child element is enough to make a list, and text lying beside it is dropped. Without
        // any, the element is a leaf, even if the shop means it as a container.
        if (!hasElements) {
            // Most leaves hold one run of text, read in place; anything else
            // (CDATA, entities, several runs) as the library gathers it.
            std::string value;
            if (c->children && !c->children->next && c->children->type == XML_TEXT_NODE) {
                if (c->children->content) value = reinterpret_cast<const char*>(c->children->content);
            } else if (c->children) {
                value = TextOf(c);
            }
            TPrestaField& v = dictionary.Append(Name(c), std::move(value));
            ReadAttrs(c, v);
        } else {
            TPrestaField& d = dictionary.Append(Name(c));
            ReadAttrs(c, d);
            ReadFields(c, d);
        }
    }
}

// Builds the fields as the parser meets the elements: an element starts as a
// leaf gathering its text, and becomes a list at its first child element.
class TAnswerReader : public zel::xml::OutsideXmlHandler {
public:
    explicit TAnswerReader(TPrestaXML::TAnswer& answer) : _answer(answer) {}

    void StartElement(const zel::xml::OutsideXmlElement& e) override {
        // Depth 1 is the root, 2 a resource, 3 and more its fields. _open holds the open elements
        // from depth 2 on, so its last entry is the parent of a new field.
        ++_depth;
        if (_depth == 1) {
            _answer.Root = e.Name;
            return;
        }
        if (_depth == 2) {
            _answer.Elements.push_back(NewDictionary(""));
            _open.push_back(_answer.Elements.back().get());
            return;
        }
        TPrestaField* parent = _open.back();
        // Text gathered before the first child element goes, and Characters ignores what follows,
        // which agrees with what ReadFields keeps.
        if (!parent->_dict) {
            parent->_dict = true;
            parent->_value.clear();
        }
        parent->_values.push_back(NewVariant(std::string(e.Name)));
        TPrestaField* f = parent->_values.back().get();
        // Names are joined as in AttrName, so fields read either way have the same attribute keys.
        for (const auto& a : e.Attributes)
            f->_attrs[a.Prefix.empty() ? std::string(a.Name) : std::string(a.Prefix) + ":" + std::string(a.Name)] = a.Value;
        _open.push_back(f);
    }
    void EndElement(std::string_view, std::string_view) override {
        // The root was not pushed, so it must not pop: with an id inside a product inside
        // prestashop, the depths on closing are 3, 2 and 1, and only the first two pop.
        if (_depth-- >= 2) _open.pop_back();
    }
    void Characters(std::string_view text) override {
        // Appends, because a parser may hand over one text in several pieces.
        if (_depth >= 3 && !_open.back()->_dict) _open.back()->_value.append(text);
    }

private:
    TPrestaXML::TAnswer& _answer;
    int _depth = 0;
    std::vector<TPrestaField*> _open;
};

// Elements gets one field tree for each child of the root, in document order, which
// TPrestaBatch::Send relies on to match answers to entities.
TPrestaXML::TAnswer TPrestaXML::ReadAnswer(std::string_view xml, const std::string& name) {
    TAnswer answer;
    TAnswerReader reader(answer);
    zel::xml::StreamOutsideXml(xml, name, reader);
    return answer;
}

}  // namespace Zel2Prestashop
