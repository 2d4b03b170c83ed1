#pragma once
// One resource of the shop's web service (a language, a category, a product,
// a configuration entry, an order ...) with its fields, its shop id and the
// filter that finds it when the id is not known; and batches that move lists
// of one resource in single requests.
#include <memory>
#include <string>
#include <vector>

#include "eshop/PrestaConnection.h"
#include "eshop/PrestaFields.h"

namespace Zel2Prestashop {

class TPrestaEntity;
using TPrestaEntityPtr = std::unique_ptr<TPrestaEntity>;
using TPrestaEntityList = std::vector<TPrestaEntityPtr>;

class TPrestaEntity {
public:
    // With remoteId ≤ 0 the blank schema is loaded (a failure of that load is
    // ignored); with an id and autoPull the entity is pulled.
    TPrestaEntity(TPrestaConnection& conn, bool autoPull, int remoteId, std::string plural, std::string singular);
    // Filled from an element of a list the shop answered.
    TPrestaEntity(TPrestaConnection& conn, xmlNode* element, std::string plural);
    // A deep copy with another id (0: a new resource) and no local id.
    TPrestaEntityPtr Clone(int newId) const;

    int GetID() const { return _id; }
    int LocalID() const { return _localID; }
    void SetLocalID(int id) { _localID = id; }
    const std::string& EntitySingularName() const { return _singular; }
    const std::string& EntityPluralName() const { return _plural; }
    TPrestaField& Fields() { return *_fields; }
    TPrestaField& LocFields() { return *_locFields; }
    std::vector<TPrestaRESTParam>& Filter() { return _filter; }
    TPrestaConnection& Connection() { return _conn; }

    bool IsOnline(bool checkNow);
    bool Pull();
    // Update when it exists in the shop, create otherwise; true when created.
    bool Push();
    bool Remove();
    // The resource element as XML text (the element named as given, or the singular name).
    std::string ToXmlText(const std::string& elementName = {}) const;
    // Writes the entity into a new document: the blank schema's fields, in its order, with the entity's values.
    TPrestaXML BuildXML() const;
    // The same into a resource element of `doc` (a batch's).
    void BuildInto(TPrestaXML& doc, xmlNode* element) const;
    // Appends the resource element as BuildInto and the library's writer give it,
    // written straight from the fields; false (out unchanged) for what only the
    // library writes as it does: control characters, text that is not UTF-8,
    // non-ASCII attribute values, empty names.
    bool AppendXml(std::string& out) const;
    void LoadFrom(const TPrestaXML& doc);
    // From a resource element of any document (an answer holding many).
    void LoadFrom(xmlNode* element);
    // From the fields read of such an element (TPrestaXML::ReadAnswer), taken over.
    void LoadFrom(TPrestaField& fields);
    // A picture: with content added (pictureId 0) or replaced; without content deleted.
    void PushPicture(const std::string* content, int pictureId, const std::string& mimeType);

private:
    TPrestaEntity(const TPrestaConnection& conn, std::string plural, std::string singular);
    void LoadBlank();
    void AfterLoad();

    int _id = 0;
    int _localID = 0;
    TPrestaConnection _conn;
    std::string _plural;
    std::string _singular;
    TPrestaFieldPtr _locFields = NewDictionary("");
    TPrestaFieldPtr _fields = NewDictionary("");
    // The blank schema's fields, shared by the entities made from it and never changed.
    std::shared_ptr<const TPrestaField> _blankFields;
    std::vector<TPrestaRESTParam> _filter;
};

struct TPrestaBatch {
    // PUT of the entities with an id, then POST of those without.
    static void Push(TPrestaConnection& conn, TPrestaEntityList& list);
    static void Push(TPrestaConnection& conn, const std::vector<TPrestaEntity*>& list);
    static TPrestaEntityList Pull(TPrestaConnection& conn, const std::string& plural,
                                  const std::vector<TPrestaRESTParam>& filter);
    static void Send(TPrestaConnection& conn, const std::string& method, const std::string& plural,
                     const std::vector<TPrestaEntity*>& list);
    // The request body of the entities: one document, each as its resource element.
    static std::string Body(const std::vector<const TPrestaEntity*>& list);
    // The same body built as a tree and written by the library.
    static std::string BodyThroughTree(const std::vector<const TPrestaEntity*>& list);
};

}  // namespace Zel2Prestashop
