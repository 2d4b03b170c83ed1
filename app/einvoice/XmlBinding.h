#pragma once
// Typed-binding runtime over libxml2: the rules every generated FatturaPA node type
// follows (a member's element is created on first access, in the node's namespace,
// appended after the existing children; collections count only their own items).
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

struct _xmlDoc;
struct _xmlNode;

namespace zelvora::fatturapa {

// Raised by the binding: text content that is not a single text node, an integer
// that does not convert, a position outside a collection, a failed cast.
class EXmlBinding : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Owns the libxml2 document; every node handle shares it, so the document lives
// as long as any handle to it.
class TXmlDocStato {
public:
    explicit TXmlDocStato(_xmlDoc* doc) : doc_(doc) {}
    ~TXmlDocStato();
    TXmlDocStato(const TXmlDocStato&) = delete;
    TXmlDocStato& operator=(const TXmlDocStato&) = delete;
    _xmlDoc* Doc() const { return doc_; }

private:
    _xmlDoc* doc_;
};
using PXmlDoc = std::shared_ptr<TXmlDocStato>;

// A node handle: an element of a shared document. Handles to the same element are
// interchangeable; the element, not the handle, holds the state.
class TXMLNode {
public:
    TXMLNode() = default;
    TXMLNode(PXmlDoc doc, _xmlNode* el) : doc_(std::move(doc)), el_(el) {}
    _xmlNode* Elemento() const { return el_; }
    const PXmlDoc& Documento() const { return doc_; }
    bool operator==(const TXMLNode& o) const { return el_ == o.el_; }

    // Member rules, used by the generated accessors.
    _xmlNode* Figlio(const char* nome) const;  // first child of that name, created when missing
    std::string LeggiTesto(const char* nome) const;
    void ScriviTesto(const char* nome, const std::string& valore) const;
    std::int32_t LeggiIntero(const char* nome) const;
    void ScriviIntero(const char* nome, std::int32_t valore) const;
    std::string LeggiAttributo(const char* nome) const;
    void ScriviAttributo(const char* nome, const std::string& valore) const;

    // Helpers over a given element.
    static std::string TestoElemento(_xmlNode* el);  // rule of a text read
    // Characters XML cannot hold are left out.
    static void ImpostaTestoElemento(_xmlNode* el, const std::string& valore);
    static std::int32_t ConvertiIntero(const std::string& testo, const char* nome);

protected:
    PXmlDoc doc_;
    _xmlNode* el_ = nullptr;
};

// Items of one name under one parent (the parent's namespace), in document order.
class TXMLCollezioneBase {
public:
    TXMLCollezioneBase(TXMLNode padre, const char* nome) : padre_(std::move(padre)), nome_(nome) {}
    int Count() const;
    void Clear() const;
    void Delete(int posizione) const;
    void Remove(const TXMLNode& item) const;

protected:
    _xmlNode* Elemento(int posizione) const;  // EXmlBinding outside 0..Count()-1
    _xmlNode* Nuovo(int posizione) const;      // -1 appends; otherwise among all children
    TXMLNode padre_;
    const char* nome_;
};

template <class T>
class TXMLNodeCollection : public TXMLCollezioneBase {
public:
    using TXMLCollezioneBase::TXMLCollezioneBase;
    T Add() const { return T(padre_.Documento(), Nuovo(-1)); }
    T Insert(int posizione) const { return T(padre_.Documento(), Nuovo(posizione)); }
    T Items(int posizione) const { return T(padre_.Documento(), Elemento(posizione)); }
};

// A repeated child holding one text value.
class TXMLListaTesti : public TXMLCollezioneBase {
public:
    using TXMLCollezioneBase::TXMLCollezioneBase;
    TXMLNode Add(const std::string& valore) const;
    TXMLNode Insert(int posizione, const std::string& valore) const;
    std::string Items(int posizione) const;  // an item without text fails
};

// A repeated child holding one integer.
class TXMLListaInteri : public TXMLCollezioneBase {
public:
    using TXMLCollezioneBase::TXMLCollezioneBase;
    TXMLNode Add(std::int32_t valore) const;
    TXMLNode Insert(int posizione, std::int32_t valore) const;
    std::int32_t Items(int posizione) const;
};

// Namespace of the FatturaPA 1.2 schema, the only one the binding holds.
inline constexpr const char* NamespaceFatturaPA = "http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2";

// A new document with an unprefixed root element in the FatturaPA namespace.
TXMLNode NuovoDocumentoRadice(const char* nomeRadice);

}  // namespace zelvora::fatturapa
