#pragma once
// A shop resource's content as a small ordered tree of named fields (leaves
// with a text value, inner nodes with children; names may repeat), and its
// passage to and from the web service's XML documents. Values are text in the
// web service's notation: integers in decimal, decimals with a point and two
// digits, Booleans as "1" and "0".
#include <libxml/tree.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/OutsideXml.h"

namespace Zel2Prestashop {

class TPrestaField;
using TPrestaFieldPtr = std::unique_ptr<TPrestaField>;

class TPrestaField {
public:
    explicit TPrestaField(std::string name, bool dictionary) : _name(std::move(name)), _dict(dictionary) {}
    virtual ~TPrestaField() = default;

    const std::string& Name() const { return _name; }
    bool IsDictionary() const { return _dict; }
    std::string Attr(const std::string& name) const;
    TPrestaField& Attr(const std::string& name, const std::string& value) {
        _attrs[name] = value;
        return *this;
    }
    const std::map<std::string, std::string>& Attrs() const { return _attrs; }
    TPrestaFieldPtr Clone() const;

    // Leaves.
    const std::string& Value() const { return _value; }
    void Put(const std::string& value) { _value = value; }
    void Put(const char* value) { _value = value; }
    void Put(long long value) { _value = std::to_string(value); }
    void Put(int value) { _value = std::to_string(value); }
    // Two decimals, a point: 12.5 gives "12.50".
    void Put(double value);
    void Put(bool value) { _value = value ? "1" : "0"; }
    long long AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;

    // Inner nodes.
    std::vector<TPrestaFieldPtr>& Values() { return _values; }
    const std::vector<TPrestaFieldPtr>& Values() const { return _values; }
    TPrestaField* Get(const std::string& name) const;
    // A leaf child; a missing one is null.
    TPrestaField* GetVar(const std::string& name) const;
    // An inner child; an empty leaf of that name (the shop's empty container)
    // is replaced by an empty inner node appended at the end. Null when none.
    TPrestaField* GetDict(const std::string& name);
    std::vector<TPrestaField*> GetAll(const std::string& name) const;
    TPrestaField& Append(std::string name, std::string value);
    TPrestaField& Append(const std::string& name);
    // The first leaf of that name, or a new one.
    template <class V>
    TPrestaField& Put(const std::string& name, const V& value) {
        TPrestaField* f = GetVar(name);
        if (!f) f = &Append(name, std::string());
        f->Put(value);
        return *f;
    }
    // The first inner child of that name, or a new one.
    TPrestaField& PutDict(const std::string& name);
    TPrestaField& Put(const std::string& name, int languageId, const std::string& value) {
        TPrestaField& d = PutDict(name);
        d.PutLoc(languageId, value);
        return d;
    }
    bool Remove(const std::string& name);
    std::string GetLoc(int languageId) const;
    std::string GetLoc(const std::string& name, int languageId);
    void PutLoc(int languageId, const std::string& value);
    // Every existing language of the field gets the value.
    void PutAllLoc(const std::string& value);

private:
    friend class TAnswerReader;
    std::map<std::string, std::string> _attrs;
    std::string _name;
    bool _dict;
    std::string _value;
    std::vector<TPrestaFieldPtr> _values;
};

inline TPrestaFieldPtr NewVariant(std::string name) { return std::make_unique<TPrestaField>(std::move(name), false); }
inline TPrestaFieldPtr NewDictionary(const std::string& name) { return std::make_unique<TPrestaField>(name, true); }

// One resource's document: a "prestashop" element declaring the XLink
// namespace, and the resource element inside it.
class TPrestaXML {
public:
    // An empty resource element of that name.
    static TPrestaXML Blank(const std::string& element);
    // The resource element of that name in the text (under "prestashop", or the
    // document's own); none raises EArgumentException "_TPrestaXML: Root node not found.".
    static TPrestaXML Parse(const std::string& element, const std::string& xml);
    // A new document holding a copy of the element.
    static TPrestaXML Parse(xmlNode* element);

    xmlNode* Root() const { return _root; }
    xmlDoc* Document() const { return _doc.get(); }
    std::string ToString() const;
    // The element alone, as text.
    std::string ElementToString(xmlNode* element = nullptr) const;

    xmlNode* SetField(xmlNode* parent, const std::string& name);
    xmlNode* SetField(xmlNode* parent, const std::string& name, const std::string& raw);
    // Writes the field (and its children) under the parent; the shop's own
    // links (xlink:href, xmlns:xlink) are never written back.
    void SetField(xmlNode* parent, const TPrestaField& field);
    // The first child element of that name ("Field \"%s\" not found." when none).
    xmlNode* GetField(xmlNode* parent, const std::string& name) const;
    // Reads the parent's children into the inner field.
    void GetField(xmlNode* parent, TPrestaField& dictionary) const { ReadFields(parent ? parent : _root, dictionary); }
    // The element's children into the dictionary, in whatever document the element is.
    static void ReadFields(xmlNode* element, TPrestaField& dictionary);
    // An answer holding many resources: each element under the document's own
    // read as ReadFields reads it, without building the document. The errors
    // are ParseOutsideXml's.
    struct TAnswer {
        std::string Root;  // the document element's name
        std::vector<TPrestaFieldPtr> Elements;
    };
    static TAnswer ReadAnswer(std::string_view xml, const std::string& name);

private:
    zel::xml::XmlDocument _doc;
    xmlNode* _root = nullptr;
};

}  // namespace Zel2Prestashop
