/*
 * Keeps one shop resource as a tree of fields and moves it to and from the web service over HTTP.
 * Each LoadFrom ends in AfterLoad, which takes the id out of the fields and sees that there is a
 * set of fields allowed in a request. Writing goes through that set: AppendXml writes the text
 * directly, BuildInto fills a libxml2 tree, and TPrestaBatch::Body takes the tree when AppendXml
 * declines. A single Push calls IsOnline first, since that may find the id that decides between
 * update and creation. Blank schemas are cached on the connection and shared by entities of one
 * resource.
 */
#include "eshop/PrestaEntities.h"

#include <algorithm>
#include <random>
#include <string_view>

#include "platform/core/Encoding.h"
#include "platform/core/Format.h"

namespace Zel2Prestashop {

namespace {

std::string Name(const xmlNode* n) { return n && n->name ? reinterpret_cast<const char*>(n->name) : std::string(); }

// Text between the elements, such as line breaks, is skipped, and a null node gives an empty list.
// The pointers belong to the node's document and last no longer than it does.
std::vector<xmlNode*> ChildElements(xmlNode* n) {
    std::vector<xmlNode*> r;
    for (xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) r.push_back(c);
    return r;
}

using TAttrs = std::map<std::string, std::string>;

const TAttrs kNoAttrs;
const std::vector<TPrestaFieldPtr> kNoFields;
const std::string kId = "id";
const std::string kEmpty;
// Head and tail have to match what ToString writes around the tree of BodyThroughTree, so that
// both ways give the same body.
constexpr std::string_view kBodyHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<prestashop xmlns:xlink=\"http://www.w3.org/1999/xlink\">";
constexpr std::string_view kBodyTail = "</prestashop>\n";

// Text the library writes as it stands but for its escapes. What it treats
// otherwise (control characters, bytes that are not UTF-8, non-ASCII in an
// attribute, a NUL that ends its copy) is left to it.
bool Plain(std::string_view s, bool attribute) {
    for (unsigned char c : s)
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (attribute && c >= 0x80)) return false;
    // An attribute has passed the ASCII test above by now; only text needs the UTF-8 check.
    return attribute || zel::IsValidUtf8(s);
}

void AppendEscaped(std::string& out, std::string_view s, bool attribute) {
    // Stretches between escapes are copied whole, and from marks the first byte not yet copied.
    // For "a&b" the loop finds the escape at i = 1, appends "a" and the escape, sets from to 2,
    // and the last append adds "b".
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::string_view with;
        switch (s[i]) {
            case '<': with = "&lt;"; break;
            case '>': with = "&gt;"; break;
            case '&': with = "&amp;"; break;
            // A parser normalises a bare carriage return away, so it travels as a character
            // reference.
            case '\r': with = "&#13;"; break;
            // These three need escapes only inside an attribute, where a quote would end the value
            // and a parser turns bare line feeds and tabs into spaces. In text, with stays empty
            // and the character goes out with its stretch.
            case '"': if (attribute) with = "&quot;"; break;
            case '\n': if (attribute) with = "&#10;"; break;
            case '\t': if (attribute) with = "&#9;"; break;
            default: break;
        }
        if (with.empty()) continue;
        out.append(s.substr(from, i - from));
        out.append(with);
        from = i + 1;
    }
    out.append(s.substr(from));
}

// An empty name makes SetField write into the parent itself, and a NUL ends the name early in the
// library; both cases are left to the tree.
bool PlainName(const std::string& name) { return !name.empty() && name.find('\0') == std::string::npos; }

// One field as TPrestaXML::SetField writes it: the shop's links left out.
bool AppendElement(std::string& out, const std::string& name, const TAttrs& attrs, bool dictionary,
                   const std::string& value, const std::vector<TPrestaFieldPtr>& children) {
    // A false return can leave a half-written element in out; AppendXml cuts it off again.
    if (!PlainName(name)) return false;
    out += '<';
    out += name;
    for (const auto& [k, v] : attrs) {
        if (k == "xmlns:xlink" || k == "xlink:href") continue;
        if (!PlainName(k) || !Plain(v, true)) return false;
        out += ' ';
        out += k;
        out += "=\"";
        AppendEscaped(out, v, true);
        out += '"';
    }
    // The kind decides what counts as empty: a list goes by its children, a leaf by its value.
    if (dictionary ? children.empty() : value.empty()) {
        out += "/>";
        return true;
    }
    out += '>';
    if (!dictionary) {
        if (!Plain(value, false)) return false;
        AppendEscaped(out, value, false);
    } else {
        // Children go through the same checks, so one unsuitable value at any depth makes the
        // whole entity fall back to the tree.
        for (const auto& c : children)
            if (!AppendElement(out, c->Name(), c->Attrs(), c->IsDictionary(), c->Value(), c->Values())) return false;
    }
    out += "</";
    out += name;
    out += '>';
    return true;
}

}  // namespace

// With an id and no autoPull nothing is requested: the fields stay empty and no blank is set, so
// until something is loaded a request body would carry the id alone.
TPrestaEntity::TPrestaEntity(TPrestaConnection& conn, bool autoPull, int remoteId, std::string plural,
                             std::string singular)
    : _conn(conn), _plural(std::move(plural)), _singular(std::move(singular)) {
    if (_plural.empty() || _singular.empty())
        throw EPrestaException("Inizializzazione di entità Prestashop generica non corretta.");
    if (remoteId <= 0) {
        try {
            // After a failed blank the fields stay empty, and the first later load supplies the
            // allowed set through AfterLoad. EAbort is the one failure passed on to the caller.
            LoadBlank();
        } catch (const zel::SysUtils::EAbort&) {
            throw;
        } catch (const std::exception&) {
        }
    } else {
        _id = remoteId;
        if (autoPull) Pull();
    }
}

// Used by Clone: makes no request and leaves the fields empty, since the caller copies them in.
TPrestaEntity::TPrestaEntity(const TPrestaConnection& conn, std::string plural, std::string singular)
    : _conn(conn), _plural(std::move(plural)), _singular(std::move(singular)) {}

// Id 0 makes the other constructor load the blank first, so that later requests follow the
// schema's fields and not merely those the list answered. The element is then copied into its own
// document and read, and its id replaces the blank's.
TPrestaEntity::TPrestaEntity(TPrestaConnection& conn, xmlNode* element, std::string plural)
    : TPrestaEntity(conn, true, 0, std::move(plural), Name(element)) {
    LoadFrom(TPrestaXML::Parse(element));
}

TPrestaEntityPtr TPrestaEntity::Clone(int newId) const {
    auto c = std::unique_ptr<TPrestaEntity>(new TPrestaEntity(_conn, _plural, _singular));
    c->_id = newId;
    // The fields are copied deeply, the blank only shared. The copy still holds the source's id
    // field, but both writers skip it and send _id, so newId is what counts until the next load.
    c->_locFields = _locFields->Clone();
    c->_fields = _fields->Clone();
    c->_blankFields = _blankFields;
    c->_filter = _filter;
    return c;
}

void TPrestaEntity::LoadBlank() {
    auto& cache = *_conn.CacheBlanks;
    // In an assignment C++17 evaluates the right side first, so a request that throws leaves no
    // empty entry behind and the next entity asks again.
    if (!cache.count(_plural))
        cache[_plural] = _conn.RequestXml("GET", "/" + _plural, "", {TPrestaRESTParam::Create("schema", "blank")});
    // The schema's text is read once; every new entity of the resource copies what it gave.
    const std::string& text = cache[_plural];
    // The singular name is part of the key because it chooses the element read from the text.
    TPrestaConnection::TParsedBlank& parsed = (*_conn.ParsedBlanks)[_plural + '\n' + _singular];
    // A cached text that differs from the parsed one is parsed again. The entry is assigned only
    // after the parse has succeeded, so a throw leaves its content as it was.
    if (!parsed.Fields || parsed.Text != text) {
        const TPrestaXML doc = TPrestaXML::Parse(_singular, text);
        auto fields = NewDictionary("");
        doc.GetField(doc.Root(), *fields);
        auto written = fields->Clone();
        // The field stays readable in a product's fields but leaves the allowed set, and both
        // writers skip a field missing there.
        if (_singular == "product") written->Remove("position_in_category");
        parsed = {text, std::move(fields), std::move(written)};
    }
    // Cloned, because the entity edits its fields while the cached ones serve the next entity.
    _fields = parsed.Fields->Clone();
    TPrestaField* id = _fields->GetVar("id");
    _id = id ? static_cast<int>(id->AsInteger()) : 0;
    _blankFields = parsed.Written;
}

void TPrestaEntity::LoadFrom(const TPrestaXML& doc) { LoadFrom(doc.Root()); }

void TPrestaEntity::LoadFrom(xmlNode* element) {
    TPrestaXML::ReadFields(element, *_fields);
    AfterLoad();
}

void TPrestaEntity::LoadFrom(TPrestaField& fields) {
    // Swaps rather than copies, so the caller's object is left with this entity's former children.
    // Attributes of the passed field itself are not taken.
    _fields->Values().swap(fields.Values());
    AfterLoad();
}

// An answer without an id sets _id to 0, which makes the entity count as new; an id that is a list
// throws in GetVar. The allowed set is filled only while missing or empty: after a pull by id it
// becomes the first answer's fields, and later answers don't change it.
void TPrestaEntity::AfterLoad() {
    TPrestaField* id = _fields->GetVar("id");
    _id = id ? static_cast<int>(id->AsInteger()) : 0;
    if (!_blankFields || _blankFields->Values().empty()) _blankFields = _fields->Clone();
}

// With a filter but no id, asks the shop for the first match and keeps its id, so the test can
// change the entity. Without a filter, or with checkNow false, only the known id counts and
// nothing is requested.
bool TPrestaEntity::IsOnline(bool checkNow) {
    if (checkNow && _id == 0 && !_filter.empty()) {
        auto params = _filter;
        params.push_back(TPrestaRESTParam::Display({"id"}));
        params.push_back(TPrestaRESTParam::Limit(1, 0));
        TPrestaXML doc = TPrestaXML::Parse(_plural, _conn.RequestXml("GET", "/" + _plural, "", params));
        auto found = ChildElements(doc.Root());
        if (!found.empty()) {
            TPrestaField f("", true);
            doc.GetField(found[0], f);
            // A child element named id is preferred; attributes serve entries that carry the id on
            // the element itself.
            if (TPrestaField* id = f.GetVar("id")) _id = static_cast<int>(id->AsInteger());
            else if (std::string a = f.Attr("id"); !a.empty()) _id = std::stoi(a);
            // xmlGetProp returns an allocated copy or null, and the copy is the caller's to free.
            xmlChar* attr = xmlGetProp(found[0], reinterpret_cast<const xmlChar*>("id"));
            if (_id == 0 && attr) _id = std::atoi(reinterpret_cast<const char*>(attr));
            xmlFree(attr);
        }
    }
    return _id > 0;
}

// Gives false when no id is known or found, but throws when there is an id and the shop answers
// nothing for it.
bool TPrestaEntity::Pull() {
    if (!IsOnline(true)) return false;
    // The resource is asked for as a list filtered by id, so the entity is the first element
    // inside the plural one.
    TPrestaXML doc = TPrestaXML::Parse(
        _plural, _conn.RequestXml("GET", "/" + _plural, "",
                                  {TPrestaRESTParam::Display(), TPrestaRESTParam::Limit(1, 0),
                                   TPrestaRESTParam::FilterValue("id", _id)}));
    auto found = ChildElements(doc.Root());
    if (found.empty()) throw EPrestaException("L'entità richiesta non esiste nel server remoto.");
    LoadFrom(TPrestaXML::Parse(found[0]));
    return true;
}

TPrestaXML TPrestaEntity::BuildXML() const {
    TPrestaXML doc = TPrestaXML::Blank(_singular);
    BuildInto(doc, doc.Root());
    return doc;
}

// Starts from a copy of the allowed set, so the order comes from there and the entity only fills
// it in. With a set of id, name and price, and fields name = A and colour = red, the result holds
// id, name = A and the blank's price; colour is dropped.
void TPrestaEntity::BuildInto(TPrestaXML& doc, xmlNode* element) const {
    TPrestaFieldPtr copy = _blankFields ? _blankFields->Clone() : NewDictionary("");
    // A new entity sends its id empty, whatever the id field among its fields says.
    copy->Put("id", _id > 0 ? std::to_string(_id) : std::string());
    for (const auto& f : _fields->Values()) {
        if (f->Name() == "id" || !copy->Get(f->Name())) continue;
        if (!f->IsDictionary()) {
            copy->Put(f->Name(), f->Value());
        } else {
            // PutDict turns an empty leaf of the blank into a list and moves it to the end. The
            // blank's children are cleared, so a list the entity has emptied is sent empty; the
            // blank's attributes stay unless the entity has one of the same name.
            TPrestaField& d = copy->PutDict(f->Name());
            d.Values().clear();
            for (const auto& c : f->Values()) d.Values().push_back(c->Clone());
            for (const auto& [k, v] : f->Attrs()) d.Attr(k, v);
        }
    }
    doc.SetField(element, *copy);
}

bool TPrestaEntity::AppendXml(std::string& out) const {
    // BuildInto's copy of the blank, kept as places in it: each points at the
    // blank's field or at the value, children and attributes that replace its own.
    struct TPlace {
        const std::string* name;
        bool dictionary;
        const std::string* value;
        const std::vector<TPrestaFieldPtr>* children;
        const TAttrs* attrs;
        std::vector<const TAttrs*> more;  // set over attrs in turn
    };
    // The places point into _blankFields, _fields, the constants and the local id, so none of
    // these may change until the output below is done.
    std::vector<TPlace> places;
    if (_blankFields) {
        places.reserve(_blankFields->Values().size() + 1);
        for (const auto& b : _blankFields->Values())
            places.push_back({&b->Name(), b->IsDictionary(), &b->Value(), &b->Values(), &b->Attrs(), {}});
    }
    // As in TPrestaField::Get, the first of several equal names is the one filled.
    const auto first = [&](const std::string& name) {
        return std::find_if(places.begin(), places.end(), [&](const TPlace& p) { return *p.name == name; });
    };
    // A mismatch of kinds throws as it does in the field tree's own methods, and does so before
    // anything is added to out.
    const auto notSimple = [](const std::string& name) {
        return zel::SysUtils::Exception("Il campo \"" + name + "\" non è un valore semplice.");
    };
    const std::string id = _id > 0 ? std::to_string(_id) : std::string();
    // Where the blank has no id, one is added at the end.
    if (auto p = first(kId); p == places.end()) places.push_back({&kId, false, &id, &kNoFields, &kNoAttrs, {}});
    else if (p->dictionary) throw notSimple(kId);
    else p->value = &id;
    for (const auto& f : _fields->Values()) {
        if (f->Name() == kId) continue;
        auto p = first(f->Name());
        if (p == places.end()) continue;
        if (!f->IsDictionary()) {
            if (p->dictionary) throw notSimple(f->Name());
            p->value = &f->Value();
            continue;
        }
        if (!p->dictionary) {
            if (p->value->find_first_not_of(" \t\r\n") != std::string::npos)
                throw zel::SysUtils::Exception("Il campo \"" + f->Name() + "\" non è un elenco.");
            // The shop's empty container, an empty leaf: the list goes at the end in its place.
            places.erase(p);
            // Mirrors GetDict: with a, b, c in the blank, b an empty leaf there and a list in the
            // entity, the order becomes a, c, b. The erase invalidates p, so it is taken anew.
            places.push_back({&f->Name(), true, &kEmpty, &kNoFields, &kNoAttrs, {}});
            p = places.end() - 1;
        }
        // If the entity holds two lists of one name, the last one's children win, while the
        // attributes of both are applied in turn.
        p->children = &f->Values();
        if (!f->Attrs().empty()) p->more.push_back(&f->Attrs());
    }
    // Lets a refusal halfway cut out back to what earlier entities of the batch have written.
    const std::size_t start = out.size();
    if (!PlainName(_singular)) return false;
    out += '<';
    out += _singular;
    if (places.empty()) {
        out += "/>";
        return true;
    }
    out += '>';
    for (const TPlace& p : places) {
        TAttrs merged;
        const TAttrs* attrs = p.attrs;
        if (!p.more.empty()) {
            // Later sets win: an attribute that is 1 in the blank and 2 in the entity goes out as
            // 2, and those only the blank has remain. Merging into a copy keeps the shared blank
            // unchanged.
            merged = *attrs;
            for (const TAttrs* m : p.more)
                for (const auto& [k, v] : *m) merged[k] = v;
            attrs = &merged;
        }
        if (!AppendElement(out, *p.name, *attrs, p.dictionary, *p.value, *p.children)) {
            out.resize(start);
            return false;
        }
    }
    out += "</";
    out += _singular;
    out += '>';
    return true;
}

std::string TPrestaEntity::ToXmlText(const std::string& elementName) const {
    TPrestaXML doc = BuildXML();
    // Renames the root of a document made for this call only; the entity keeps its singular name.
    if (!elementName.empty()) xmlNodeSetName(doc.Root(), reinterpret_cast<const xmlChar*>(elementName.c_str()));
    return doc.ElementToString();
}

bool TPrestaEntity::Push() {
    // Has to come before the body: a match by filter sets _id, which the body then carries. The
    // result is kept because loading the answer sets _id again.
    const bool online = IsOnline(true);
    const std::string body = TPrestaBatch::Body({this});
    const std::string answer = _conn.RequestXml(online ? "PUT" : "POST", "/" + _plural, body);
    // Replaces the fields by the shop's answer, which is how a created entity gets its id.
    LoadFrom(TPrestaXML::Parse(_singular, answer));
    return !online;
}

bool TPrestaEntity::Remove() {
    if (!IsOnline(true)) return false;
    _conn.RequestXml("DELETE", zel::Format("/%s/%d", {_plural, _id}), "");
    // Fields and filter stay, so a later Push looks by filter again and, if that finds nothing,
    // creates the resource anew.
    _id = 0;
    return true;
}

void TPrestaEntity::PushPicture(const std::string* content, int pictureId, const std::string& mimeType) {
    // Uses _id as it stands, without asking IsOnline, so the entity must already have its shop id.
    const std::string base = zel::Format("/images/%s/%d", {_plural, _id});
    if (!content) {
        _conn.RequestXml("DELETE", zel::Format("%s/%d", {base, pictureId}), "");
        return;
    }
    std::mt19937_64 rnd(std::random_device{}());
    // The random number makes it very unlikely that the boundary occurs within the picture's
    // bytes, which would end the part early.
    const std::string boundary = "zelboundary" + std::to_string(rnd());
    // For "image/jpeg" the slash is at 5 and the rest is "jpeg". Without a slash find gives npos,
    // npos + 1 is 0, and the whole string is used.
    const std::string sub = mimeType.substr(mimeType.find('/') + 1);
    std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"image\"; filename=\"zelup." + sub +
                       "\"\r\nContent-Type: " + mimeType + "; charset=utf-8\r\n\r\n" + *content + "\r\n--" + boundary +
                       "--\r\n";
    const std::string form = "multipart/form-data; boundary=" + boundary;
    // A replacement is a POST to the picture's own path with PUT named in ps_method; an addition
    // goes to the path without a picture id.
    if (pictureId > 0)
        _conn.RequestStream("POST", zel::Format("%s/%d", {base, pictureId}), mimeType, form, body,
                            {TPrestaRESTParam::Create("ps_method", "PUT")});
    else
        _conn.RequestStream("POST", base, mimeType, form, body);
}

// ---- batches ----------------------------------------------------------------------------------

void TPrestaBatch::Send(TPrestaConnection& conn, const std::string& method, const std::string& plural,
                        const std::vector<TPrestaEntity*>& list) {
    const std::string answer =
        conn.RequestXml(method, "/" + plural, Body(std::vector<const TPrestaEntity*>(list.begin(), list.end())));
    // Answers are matched to entities by position, so a different count would put fields into the
    // wrong entity. The checks come after the request: when one throws, no entity has been
    // changed, though the shop may have carried the request out.
    TPrestaXML::TAnswer read = TPrestaXML::ReadAnswer(answer, plural + ".xml");
    if (read.Root != "prestashop")
        throw EPrestaException("Risposta del negozio non valida: manca l'elemento \"prestashop\".");
    if (read.Elements.size() != list.size())
        throw EPrestaException(zel::Format("Batch: Ottenute %d risposte per %s, previste %d.",
                                           {static_cast<int>(read.Elements.size()), plural, static_cast<int>(list.size())}));
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->LoadFrom(*read.Elements[i]);
}

// One refusal discards the text so far and sends the whole list through the tree, so the two ways
// are not mixed in one body.
std::string TPrestaBatch::Body(const std::vector<const TPrestaEntity*>& list) {
    std::string out(kBodyHead);
    for (const TPrestaEntity* e : list)
        if (!e->AppendXml(out)) return BodyThroughTree(list);
    out += kBodyTail;
    return out;
}

std::string TPrestaBatch::BodyThroughTree(const std::vector<const TPrestaEntity*>& list) {
    TPrestaXML doc = TPrestaXML::Parse("prestashop", "<prestashop xmlns:xlink=\"http://www.w3.org/1999/xlink\"/>");
    // SetField adds an empty element under the root and returns it for BuildInto to fill.
    for (const TPrestaEntity* e : list) e->BuildInto(doc, doc.SetField(doc.Root(), e->EntitySingularName()));
    return doc.ToString();
}

void TPrestaBatch::Push(TPrestaConnection& conn, const std::vector<TPrestaEntity*>& list) {
    if (list.empty()) return;
    std::vector<TPrestaEntity*> known, fresh;
    // Kinds are checked over the full list before the first request, so a mixed list sends
    // nothing.
    for (TPrestaEntity* e : list) {
        if (e->EntityPluralName() != list[0]->EntityPluralName())
            throw EPrestaException(zel::Format("Batch: Tentativo di Push eterogeneo (classe \"%s\" in sequenza di \"%s\")",
                                               {e->EntitySingularName(), list[0]->EntityPluralName()}));
        (e->IsOnline(false) ? known : fresh).push_back(e);
    }
    // The split above looks at the id alone: an entity with just a filter is created, not searched
    // for. If the PUT throws, the POST is not made.
    if (!known.empty()) Send(conn, "PUT", list[0]->EntityPluralName(), known);
    if (!fresh.empty()) Send(conn, "POST", list[0]->EntityPluralName(), fresh);
}

void TPrestaBatch::Push(TPrestaConnection& conn, TPrestaEntityList& list) {
    // Borrows the pointers for the call; list goes on owning the entities.
    std::vector<TPrestaEntity*> raw;
    for (auto& e : list) raw.push_back(e.get());
    Push(conn, raw);
}

TPrestaEntityList TPrestaBatch::Pull(TPrestaConnection& conn, const std::string& plural,
                                     const std::vector<TPrestaRESTParam>& filter) {
    auto params = filter;
    params.push_back(TPrestaRESTParam::Display());
    TPrestaXML doc = TPrestaXML::Parse(plural, conn.RequestXml("GET", "/" + plural, "", params));
    TPrestaEntityList r;
    // Each entity copies its element, so doc may end with this method. Each also wants the blank
    // schema, which after one successful request comes from the cache.
    for (xmlNode* e : ChildElements(doc.Root())) r.push_back(std::make_unique<TPrestaEntity>(conn, e, plural));
    return r;
}

}  // namespace Zel2Prestashop
