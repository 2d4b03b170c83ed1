// The SdI message parser: certified mails (GMime), SdI notices and invoices
// (the outside-XML parser), signed files (OpenSSL CMS, DER then Base64).
#include <archive.h>
#include <archive_entry.h>
#include <gmime/gmime.h>
#include <libxml/tree.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "libs/suite/U_CartelleFE.h"
#include "platform/core/Text.h"
#include "platform/os/FileOps.h"
#include "platform/xml/OutsideXml.h"
#include "service/sdi/ZelSvc.Modules.SDIViaPec.Impl.h"

namespace ZelSvc::Modules::SDIViaPec {

// Built on the first call and shared from then on. The language makes that first initialisation
// safe across threads, and the reference stays valid for the rest of the program.
const TRZelSvcSDIEndpoints& Endpoints() {
    static const TRZelSvcSDIEndpoints e;
    return e;
}

std::string DayCount(zel::TDateTime d) { return zel::FloatToText(d.Val, std::chars_format::general, 15); }

void TRZelSvcSDIParams::SetSdiPec(const std::string& address) {
    auto at = address.find('@');
    if (at == std::string::npos) throw EZelSvcSDIException("Indirizzo PEC di SdI non valido (%s).", {address});
    _sdiPec = address;
    _sdiPecDom = address.substr(at + 1);
}

// The size test must come first: the subtraction is unsigned and would wrap for a string shorter
// than the suffix. The comparison is case-sensitive; callers that need otherwise use
// EndsWithNoCase.
static bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
// The lambda takes an unsigned char because std::tolower is undefined for negative values, which
// accented bytes would give where char is signed.
static std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}
static bool EndsWithNoCase(const std::string& s, const std::string& suffix) { return EndsWith(Lower(s), Lower(suffix)); }

// A sender passes when it ends with one of the configured suffixes, upper and lower case being
// distinct. With no suffix configured, no sender passes.
bool TRZelSvcSDIParams::CheckSender(const std::string& sender) const {
    for (const auto& s : ImapsSenders)
        if (EndsWith(sender, s)) return true;
    return false;
}

// The bytes go into a shared, constant string, so copying an attachment, as the parser does when
// the same one sits in both Documents and Attachments, copies a pointer and not the content.
TRZelSvcSDIAttachment TRZelSvcSDIAttachment::Create(std::string fileName, std::string contentType, std::string content,
                                                    bool canOverwrite) {
    TRZelSvcSDIAttachment a;
    a.FileName = std::move(fileName);
    a.ContentType = std::move(contentType);
    a.Content = std::make_shared<const std::string>(std::move(content));
    a.CanOverwrite = canOverwrite;
    return a;
}

// The static empty string lets an attachment without content still return a reference. Otherwise
// the reference is to the shared content, so it must not outlive the last attachment holding it.
const std::string& TRZelSvcSDIAttachment::Data() const {
    static const std::string empty;
    return Content ? *Content : empty;
}

// Removes one extension only: "X.xml.p7m" becomes "X.xml", and a second call gives "X". A dot that
// belongs to a folder does not count, so "a.b/c" comes back unchanged.
static std::string WithoutLastExt(const std::string& name) {
    auto dot = name.rfind('.');
    auto slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    return name.substr(0, dot);
}

std::string TRZelSvcSDIRecvDocument::FatturaId() const { return WithoutLastExt(FatturaFile); }
std::string TRZelSvcSDIRecvMessage::FatturaId() const { return WithoutLastExt(FatturaFile); }

TRZelSvcSDIRecvMessage TRZelSvcSDIRecvMessage::Create(std::string imapId) {
    TRZelSvcSDIRecvMessage m;
    m.ImapId = std::move(imapId);
    return m;
}

}  // namespace ZelSvc::Modules::SDIViaPec

namespace ZelSvc::Modules::SDIViaPec::Impl {

namespace {

using MT = TEZelSvcSDIMessageType;

// GMime must be initialised before its first use; call_once makes concurrent first parses wait for
// the one that does it.
void GMimeOnce() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Releases the one GObject reference its holder owns. Use it for objects returned by "new" and
// "construct" calls; what GMime's getters return here is borrowed and stays a raw pointer, since
// releasing it would free an object its parent still uses.
template <class T>
struct GUnref {
    void operator()(T* p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GUnref<T>>;

void Debug(TRProcessingContext& ctx, std::string_view fmt, std::initializer_list<zel::FormatArg> args) {
    if (ctx.Log) ctx.Log->LogDebug(fmt, args);
}
void Warn(TRProcessingContext& ctx, std::string_view fmt, std::initializer_list<zel::FormatArg> args) {
    if (ctx.Log) ctx.Log->LogWarning(fmt, args);
}

// Null and unnamed nodes give an empty string, so a document without a root matches none of the
// names it is compared with. The name is the local one, without the namespace prefix.
std::string NodeName(const xmlNode* n) { return n && n->name ? reinterpret_cast<const char*>(n->name) : ""; }

// libxml2 returns an allocated copy of the text of the node and its descendants, which must be
// freed here. A null node gives an empty string, so the result of an optional Child lookup can be
// passed in directly.
std::string NodeText(const xmlNode* n) {
    if (!n) return {};
    xmlChar* c = xmlNodeGetContent(n);
    std::string s = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return s;
}

// Finds the first direct child element of that name; deeper descendants are not searched. A null
// parent gives null, which lets lookups be chained without a test at each step.
xmlNode* Child(xmlNode* n, const std::string& name) {
    for (xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && NodeName(c) == name) return c;
    return nullptr;
}

// Walks down one name at a time, taking the first match at each level, so of repeated elements
// only the first is reached. When a required step is missing, the error shows the path up to that
// step: with {"IdFiscaleIVA", "IdCodice"} and no code, it reads "/IdFiscaleIVA/IdCodice". A null
// starting node fails at the first name.
xmlNode* TrovaNodo(xmlNode* n, std::initializer_list<const char*> names, bool required) {
    std::string walked;
    for (const char* name : names) {
        walked += "/";
        walked += name;
        n = Child(n, name);
        if (!n) {
            if (required) throw EZelSvcSDIUnsupportedMessage("Impossibile risolvere il nodo: %s", {walked});
            return nullptr;
        }
    }
    return n;
}

// `present` tells an absent attribute from an empty one, as both return an empty string.
std::string Attr(xmlNode* n, const char* name, bool& present) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    present = v != nullptr;
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
}

// Writes UTF-8 whatever encoding the source document declared. The buffer belongs to libxml2, so
// it is copied by its size and then released with xmlFree.
std::string DumpDoc(xmlDoc* doc) {
    xmlChar* mem = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &mem, &size, "UTF-8");
    std::string s(reinterpret_cast<const char*>(mem), static_cast<std::size_t>(size));
    xmlFree(mem);
    return s;
}

// Deep-copies the node into a document of its own, so the caller's tree is left untouched and the
// result stands as a complete XML file. "X.xml" gives the name "X.zel.xml"; the invoice branch of
// ElaboraXml replaces it with one that carries the body's position.
TRZelSvcSDIAttachment CreaAllegatoNormalizzato(const std::string& fileName, xmlNode* node) {
    zel::xml::XmlDocument doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    xmlDocSetRootElement(doc.get(), xmlDocCopyNode(node, doc.get(), 1));
    return TRZelSvcSDIAttachment::Create(WithoutLastExt(fileName) + ".zel.xml", "text/xml", DumpDoc(doc.get()), true);
}

// Reading stops after the day, so a trailing time or zone is ignored: "2024-05-31+02:00" gives 31
// May 2024. IsValidDate then refuses impossible dates such as 2023-02-30 before they are encoded.
zel::TDateTime IsoDate(const std::string& text) {
    int y = 0, m = 0, d = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d", &y, &m, &d) != 3 || !zel::IsValidDate(y, m, d))
        throw EZelSvcSDIUnsupportedMessage("Data non valida: %s", {text});
    return zel::EncodeDate(y, m, d);
}

// The identifier is the country and VAT code joined ("IT" and "01234567890" give "IT01234567890"),
// or the fiscal code when there is no VAT element. The name is the company name, or surname and
// first name with a space between. The layout is chosen from the root of the party's document, so
// the node must belong to one.
void LeggiSoggetto(xmlNode* party, std::string& id, std::string& name) {
    const bool simplified = EndsWith(NodeName(xmlDocGetRootElement(party->doc)), "FatturaElettronicaSemplificata");
    xmlNode* ident = simplified ? TrovaNodo(party, {"IdentificativiFiscali"}, false) : TrovaNodo(party, {"DatiAnagrafici"}, true);
    // Reached with null only for the simplified layout, where the grouping element is optional;
    // the fields are then looked for directly under the party. In the ordinary layout a missing
    // group has already raised an error.
    if (!ident) ident = party;
    if (xmlNode* iva = TrovaNodo(ident, {"IdFiscaleIVA"}, false))
        id = NodeText(TrovaNodo(iva, {"IdPaese"}, true)) + NodeText(TrovaNodo(iva, {"IdCodice"}, true));
    else
        id = NodeText(TrovaNodo(ident, {"CodiceFiscale"}, true));
    xmlNode* nameNode = simplified ? TrovaNodo(party, {"AltriDatiIdentificativi"}, false) : TrovaNodo(ident, {"Anagrafica"}, true);
    if (!nameNode) nameNode = ident;
    if (xmlNode* den = TrovaNodo(nameNode, {"Denominazione"}, false))
        name = NodeText(den);
    else
        name = NodeText(TrovaNodo(nameNode, {"Cognome"}, true)) + " " + NodeText(TrovaNodo(nameNode, {"Nome"}, true));
}

// Reads the first body under `root`, so for a file with several invoices ElaboraXml passes a copy
// holding a single body. The document's fields go to `doc`, but the two parties go to the message,
// where each call overwrites them. A missing required node throws with the earlier fields already
// filled.
void LeggiDatiFattura(TRProcessingContext& ctx, TRZelSvcSDIRecvDocument& doc, xmlNode* root) {
    doc.FatturaNum = NodeText(TrovaNodo(root, {"FatturaElettronicaBody", "DatiGenerali", "DatiGeneraliDocumento", "Numero"}, true));
    doc.TipoDoc = NodeText(TrovaNodo(root, {"FatturaElettronicaBody", "DatiGenerali", "DatiGeneraliDocumento", "TipoDocumento"}, true));
    doc.ProgInvio = NodeText(TrovaNodo(root, {"FatturaElettronicaHeader", "DatiTrasmissione", "ProgressivoInvio"}, true));
    doc.DataDoc = IsoDate(NodeText(TrovaNodo(root, {"FatturaElettronicaBody", "DatiGenerali", "DatiGeneraliDocumento", "Data"}, true)));
    auto& m = *ctx._sdiMsg;
    LeggiSoggetto(TrovaNodo(root, {"FatturaElettronicaHeader", "CedentePrestatore"}, true), m.MittentePIva, m.MittenteDenom);
    LeggiSoggetto(TrovaNodo(root, {"FatturaElettronicaHeader", "CessionarioCommittente"}, true), m.DestinatarioPIva,
                  m.DestinatarioDenom);
}

// Each byte gives two digits, high half first, so 0x3f becomes "3f" and a digest 40 characters.
// The parser uses it to name the folder of an extracted attachment by its content.
std::string Sha1Hex(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha1(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < len; ++i) {
        s += hex[md[i] >> 4];
        s += hex[md[i] & 15];
    }
    return s;
}

// Drops characters outside the Base64 alphabet first, so line breaks and indentation do no harm.
// The result takes its length from the decoder, since decoded binary data can contain zero bytes.
std::string Base64Decode(const std::string& text) {
    gsize len = 0;
    std::string clean;
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=') clean += c;
    guchar* out = g_base64_decode(clean.c_str(), &len);
    std::string s(reinterpret_cast<const char*>(out), len);
    g_free(out);
    return s;
}

// The content of a signed file (DER); `code` is the verifier's error, 0 when the
// signature holds. The signer's chain is not judged here (no store of the
// qualified issuers); the content's integrity is.
std::string ContenutoFirmato(const std::string& data, unsigned long& code) {
    // The memory BIO reads `data` in place without copying it, so the string must outlive it, as
    // it does within this call.
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())), BIO_free);
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(d2i_CMS_bio(in.get(), nullptr),
                                                                          CMS_ContentInfo_free);
    if (!cms) throw EZelSvcSDIUnsupportedMessage("Struttura PKCS#7 non valida.");
    // The content pointer belongs to the CMS structure, which is freed on return, hence the copy
    // into `extracted`. A signature file without its content inside (detached) has nothing to
    // extract and is refused.
    ASN1_OCTET_STRING** content = CMS_get0_content(cms.get());
    if (!content || !*content) throw EZelSvcSDIUnsupportedMessage("Contenuto PKCS#7 assente.");
    std::string extracted(reinterpret_cast<const char*>(ASN1_STRING_get0_data(*content)),
                          static_cast<std::size_t>(ASN1_STRING_length(*content)));
    code = 0;
    // A failed verification is reported through `code` and not thrown, so the caller still gets
    // the content and decides. The error is read before OpenSSL's per-thread queue is cleared;
    // left there, it could be taken for the cause of a later, unrelated failure.
    if (CMS_verify(cms.get(), nullptr, nullptr, nullptr, nullptr, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1)
        code = ERR_peek_last_error();
    ERR_clear_error();
    return extracted;
}

// A stored file as XML: an XML file as it is, a signed one (DER or Base64) by its content.
std::string XmlDaCopia(const std::string& data) {
    // The byte order mark and leading blanks are skipped only to look at the first real character.
    // When that is "<", the data is returned whole, mark included.
    std::size_t i = data.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (i < data.size() && std::isspace(static_cast<unsigned char>(data[i]))) ++i;
    if (i < data.size() && data[i] == '<') return data;
    unsigned long code = 0;
    // Base64 is tried when the data is not a DER signature structure or carries no content. If the
    // second attempt fails too, its exception goes to the caller.
    try {
        return ContenutoFirmato(data, code);
    } catch (const EZelSvcSDIUnsupportedMessage&) {
        return ContenutoFirmato(Base64Decode(data), code);
    }
}

// The company's own copy of the invoice a notice is about: the file sent, plain or
// signed, as the notice names it or with the other of the two names.
void LeggiCopiaPropria(TRProcessingContext& ctx, TRZelSvcSDIRecvDocument doc) {
    // Takes its invoice name from m.FatturaFile, so the notice must have set that first. It adds
    // one document to the message and fills in the message's parties, or throws.
    auto& m = *ctx._sdiMsg;
    const auto nonTrovata = [&] { return EZelSvcSDIUnsupportedMessage("Corrispondenza documento non trovata: %s", {m.FatturaId()}); };
    if (!ctx._params.Az) throw nonTrovata();
    const std::filesystem::path out =
        std::filesystem::path(ctx._params.Az->GetAzSub("Img")) / std::string(zelvora::CartellaFeInviate);
    // The ElaboraXml branch for notices has already removed ".p7m" from the name, so for "X.xml"
    // this tries "X.xml" and then "X.xml.p7m". A file that cannot be opened leads to the next
    // name; the first that opens decides, and an error in reading it is final.
    for (const std::string& name : {m.FatturaFile, m.FatturaFile + ".p7m"}) {
        std::filesystem::path path;
        try {
            // The name comes from the received message, not from the company's own records, so it
            // is joined through SafeJoin; a name refused there is reported as a document not
            // found.
            path = zel::os::SafeJoin(out, name);
        } catch (const std::exception&) {
            throw nonTrovata();
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::stringstream ss;
        ss << in.rdbuf();
        std::string xml;
        try {
            xml = XmlDaCopia(ss.str());
        } catch (const std::exception&) {
            throw EZelSvcSDIUnsupportedMessage("Copia del documento inviato non leggibile: %s", {path.string()},
                                               std::current_exception());
        }
        auto parsed = zel::xml::ParseOutsideXml(xml, path.filename().string());
        LeggiDatiFattura(ctx, doc, xmlDocGetRootElement(parsed.get()));
        m.Documents.push_back(std::move(doc));
        return;
    }
    throw nonTrovata();
}

// Declared ahead because messages and parts call each other: a message hands over its body, and a
// part can hold another message.
void ElaboraParte(TRProcessingContext& ctx, GMimeObject* part, bool receiptsAllowed);

// GMime undoes the transfer encoding (Base64, quoted-printable) as it writes to the stream, so
// callers get the file's real bytes. The byte array belongs to the memory stream and must be
// copied before that is released.
std::string PartData(GMimePart* part) {
    GMimeDataWrapper* w = g_mime_part_get_content(part);
    if (!w) return {};
    GPtr<GMimeStream> mem(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(w, mem.get());
    GByteArray* arr = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
    return std::string(reinterpret_cast<const char*>(arr->data), arr->len);
}

// Converts to the machine's local time, dropping fractions of a second: 10:00 UTC becomes 12:00 on
// a machine two hours ahead. The conversion returns a new reference, released here; the argument
// stays the caller's.
zel::TDateTime ToDateTime(GDateTime* dt) {
    GDateTime* local = g_date_time_to_local(dt);
    zel::TDateTime r = zel::EncodeDateTime(g_date_time_get_year(local), g_date_time_get_month(local),
                                           g_date_time_get_day_of_month(local), g_date_time_get_hour(local),
                                           g_date_time_get_minute(local), g_date_time_get_second(local), 0);
    g_date_time_unref(local);
    return r;
}

// One more level of messages and multiparts, one inside the other, for its scope.
class TLivello {
public:
    // Since a constructor that throws gets no destructor call, the count is taken back by hand
    // before refusing. The 32nd level is accepted and the 33rd refused. ElaboraEml and
    // ElaboraMessage each take a level, so a message parsed from raw data uses two before its
    // first multipart.
    explicit TLivello(TRProcessingContext& ctx) : _ctx(ctx) {
        if (++_ctx.Depth > kMaxAnnidamento) {
            --_ctx.Depth;
            throw EZelSvcSDIUnsupportedMessage("Messaggio annidato oltre %d livelli.", {kMaxAnnidamento});
        }
    }
    ~TLivello() { --_ctx.Depth; }
    TLivello(const TLivello&) = delete;
    TLivello& operator=(const TLivello&) = delete;

private:
    TRProcessingContext& _ctx;
};

// The message's own date is set before its body is walked, so a dated message inside it replaces
// that date: the timestamp kept is the last one met. Receipt data is accepted only in the parts of
// the top message, not in those of a mail enclosed in it.
void ElaboraMessage(TRProcessingContext& ctx, GMimeMessage* msg, bool topLevel) {
    TLivello livello(ctx);
    if (GDateTime* d = g_mime_message_get_date(msg)) ctx._sdiMsg->Timestamp = ToDateTime(d);
    if (GMimeObject* body = g_mime_message_get_mime_part(msg)) ElaboraParte(ctx, body, topLevel);
    // The sender check must follow the walk of the body, because PecMittente is filled from the
    // postacert file found among the parts.
    if (topLevel) {
        const char* subj = g_mime_message_get_subject(msg);
        VerificaMittente(ctx, subj ? subj : "");
    }
}

// Leaves go to a reader chosen by file name; multiparts and enclosed messages are walked
// recursively. `receiptsAllowed` passes through multiparts unchanged, is turned off inside an
// enclosed message and reaches only plain XML files.
void ElaboraParte(TRProcessingContext& ctx, GMimeObject* part, bool receiptsAllowed) {
    if (GMIME_IS_MULTIPART(part)) {
        TLivello livello(ctx);
        auto* mp = GMIME_MULTIPART(part);
        // Parts are taken in mail order, and the order matters: a delivery receipt sets the
        // message type that makes an invoice read after it count as outgoing, not as received.
        for (int i = 0; i < g_mime_multipart_get_count(mp); ++i)
            ElaboraParte(ctx, g_mime_multipart_get_part(mp, i), receiptsAllowed);
        return;
    }
    GMimeContentType* ct = g_mime_object_get_content_type(part);
    const std::string type = std::string(ct ? g_mime_content_type_get_media_type(ct) : "") + "/" +
                             (ct ? g_mime_content_type_get_media_subtype(ct) : "");
    if (GMIME_IS_MESSAGE_PART(part)) {
        if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part)))
            ElaboraMessage(ctx, inner, false);
        return;
    }
    if (!GMIME_IS_PART(part)) return;
    auto* p = GMIME_PART(part);
    const char* fn = g_mime_part_get_filename(p);
    const std::string fileName = fn ? fn : "";
    // Only text without a file name is taken as the mail's body; a named text part, such as XML
    // sent as text, goes on to the file readers. The empty test identifier is excluded because
    // searching for an empty string succeeds in any text.
    if (GMIME_IS_TEXT_PART(part) && fileName.empty()) {
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
        if (!text) throw EZelSvcSDIUnsupportedMessage("Errore durante la lettura del corpo dell'e-mail.");
        std::string t(text);
        g_free(text);
        if (!ctx._testId.empty() && t.find(ctx._testId) != std::string::npos)
            ctx.GotTestPass = true;
        else if (t.find("ZelSdI.Test#") != std::string::npos)
            ctx.GotTestMessage = true;
        return;
    }
    const std::string data = PartData(p);
    // A mail can also arrive as an ordinary attachment, known by its type or its ".eml" name, and
    // is then parsed from its bytes as an inner message. An empty ".xml" file matches no reader
    // and is only logged.
    if (type == "message/rfc822" || EndsWithNoCase(fileName, ".eml"))
        ElaboraEml(ctx, data, false);
    else if (EndsWithNoCase(fileName, ".xml.p7m"))
        ElaboraP7m(ctx, data, true, fileName);
    else if (EndsWithNoCase(fileName, ".xml") && !data.empty())
        ElaboraXml(ctx, data, receiptsAllowed, fileName);
    else if (EndsWithNoCase(fileName, ".zip"))
        ElaboraZip(ctx, data, fileName);
    else
        Debug(ctx, "Parte non processata: %s %s", {type, fileName});
}

}  // namespace

// Runs twice for a normal mail: on the subject in the receipt data, then on the mail's own. The
// tests go from specific to general, and the first that applies ends the check. Mail without
// receipt data leaves PecMittente empty, so with an SdI domain configured it passes only when its
// subject marks it as a test.
void VerificaMittente(TRProcessingContext& ctx, const std::string& subject) {
    // A provider's receipt is about a mail the company sent: its receipt data name
    // the company's own address as the sender.
    if (ctx.GotPecService) {
        // Addresses are compared without regard to case. The separate test for an empty sender
        // matters when the configured address is empty too, as the two would otherwise be equal.
        if (Lower(ctx.PecMittente) != Lower(ctx._params.PecCliente) || ctx.PecMittente.empty())
            throw EZelSvcSDIUnsupportedMessage("Ricevuta PEC non relativa a un messaggio inviato da %s (mittente: %s)",
                                               {ctx._params.PecCliente, ctx.PecMittente});
        return;
    }
    if (subject.find("[Zelvora/SDI] Test") != std::string::npos) {
        ctx.GotTestMessage = true;
        return;
    }
    const std::string nso = "@" + Endpoints().SenderDomain2;
    // An order message is recognised by both ends of its sender: it starts with "nso" and ends
    // with "@" and the second sender domain. It is flagged before the general domain check, which
    // could refuse it.
    if (ctx.PecMittente.rfind("nso", 0) == 0 && EndsWith(ctx.PecMittente, nso)) {
        ctx.GotNsoMessage = true;
        return;
    }
    if (!EndsWith(ctx.PecMittente, ctx._params._sdiPecDom))
        throw EZelSvcSDIUnsupportedMessage("Mittente (%s) non corrispondente al dominio del SdI (%s)",
                                           {ctx.PecMittente, ctx._params._sdiPecDom});
}

namespace {

// A certified mail signed by its provider (S/MIME, multipart/signed): the
// signature must hold over what it signs. The provider's chain is not judged
// (no list of the certified-mail providers' authorities is installed here); a
// changed envelope or a changed signature is refused.
void VerificaFirmaBusta(GMimeMessage* msg, const std::string& raw) {
    GMimeObject* top = g_mime_message_get_mime_part(msg);
    if (!top || !GMIME_IS_MULTIPART_SIGNED(top)) return;
    const char* proto = g_mime_object_get_content_type_parameter(top, "protocol");
    const std::string protocol = proto ? Lower(proto) : "";
    // Both spellings of the S/MIME signature type are in use. Any other protocol is not a CMS
    // signature and could not be read by the calls below.
    if (protocol != "application/pkcs7-signature" && protocol != "application/x-pkcs7-signature") return;
    // Works on the raw message and not on the GMime tree: the signature covers the exact bytes
    // received, and writing the tree out again could change headers or line breaks.
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(raw.data(), static_cast<int>(raw.size())), BIO_free);
    // SMIME_read_CMS returns the signature and, through this pointer, the part it signs. That
    // second BIO belongs to the caller, hence the owner created just after.
    BIO* signedPart = nullptr;
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(SMIME_read_CMS(in.get(), &signedPart),
                                                                          CMS_ContentInfo_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> content(signedPart, BIO_free);
    // Takes OpenSSL's latest error as text and then empties the queue, so it must be called while
    // the failure is still the last thing recorded.
    const auto errore = [] {
        char text[256] = "";
        ERR_error_string_n(ERR_peek_last_error(), text, sizeof text);
        ERR_clear_error();
        return std::string(text);
    };
    if (!cms || !content) throw EZelSvcSDIUnsupportedMessage("Firma della busta PEC non leggibile: %s", {errore()});
    if (CMS_verify(cms.get(), nullptr, nullptr, content.get(), nullptr, CMS_NO_SIGNER_CERT_VERIFY) != 1)
        throw EZelSvcSDIUnsupportedMessage("Firma della busta PEC non valida: %s", {errore()});
    ERR_clear_error();
}

}  // namespace

// `topLevel` marks the mail as received itself, not enclosed in another: only then are its
// envelope signature and sender checked and its receipt data accepted.
void ElaboraEml(TRProcessingContext& ctx, const std::string& data, bool topLevel) {
    GMimeOnce();
    TLivello livello(ctx);
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(data.data(), data.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeMessage> msg(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!msg) throw EZelSvcSDIUnsupportedMessage("Errore durante il parsing del messaggio.");
    // Comes before any part is read, so a refused envelope leaves nothing of its contents in the
    // context.
    if (topLevel) VerificaFirmaBusta(msg.get(), data);
    ElaboraMessage(ctx, msg.get(), topLevel);
}

// Tries the data as DER, then once more as Base64. Any failure of the first attempt leads to the
// second, including one in processing the XML and not just in opening the signature.
void ElaboraP7m(TRProcessingContext& ctx, const std::string& data, bool firstTry, const std::string& fileName) {
    // The signed file is kept as it arrived, before any decoding. The retry must not add it again,
    // hence the condition.
    if (firstTry)
        ctx._sdiMsg->Attachments.push_back(
            TRZelSvcSDIAttachment::Create(fileName, "application/pkcs7-mime", data, true));
    try {
        unsigned long code = 0;
        const std::string extracted = ContenutoFirmato(data, code);
        if (code) Debug(ctx, "Errore 0x%x riportato dal decoder PKCS#7 (trascurato come da design).", {static_cast<std::int64_t>(code)});
        try {
            // The inner name loses ".p7m", so "X.xml.p7m" is processed as "X.xml" and gives the
            // same invoice identifier as an unsigned file. Receipt data is not accepted from a
            // signed file.
            ElaboraXml(ctx, extracted, false, WithoutLastExt(fileName));
        } catch (...) {
            // When the content cannot be processed and the verifier had also complained, its code
            // is added to the error with the original failure nested inside, as a broken signature
            // structure may be the real cause.
            if (code)
                throw EZelSvcSDIUnsupportedMessage(
                    zel::Format("Errore 0x%x riportato dal decoder PKCS#7, stream risultante non processabile.",
                                {static_cast<std::int64_t>(code)}),
                    std::current_exception());
            throw;
        }
    } catch (...) {
        // Ends the recursion: the second attempt passes its failure up to the first, which reports
        // both reasons together so neither hides the other.
        if (!firstTry) throw;
        auto first = std::current_exception();
        try {
            ElaboraP7m(ctx, Base64Decode(data), false, fileName);
        } catch (...) {
            auto second = std::current_exception();
            Zel::Core::EZelAggregatedException::RaiseIfAny(
                {std::make_exception_ptr(EZelSvcSDIUnsupportedMessage("Estrazione con il decoder PKCS#7/puro non riuscita.", first)),
                 std::make_exception_ptr(EZelSvcSDIUnsupportedMessage("Estrazione con il decoder PKCS#7/base64 non riuscita.", second))});
        }
    }
}

// The root element decides: receipt data fills the Pec fields, an invoice is split into one
// document per body, and an SdI notice sets the outcome and is joined to the company's copy of the
// invoice. The result is gathered in the context and its message, and a later file of the same
// mail relies on what earlier ones left there.
void ElaboraXml(TRProcessingContext& ctx, const std::string& data, bool receiptsAllowed, const std::string& fileName) {
    Debug(ctx, "Lettura XML da: %s (%.3f KiB)", {fileName, static_cast<double>(data.size()) / 1024.0});
    auto doc = zel::xml::ParseOutsideXml(data, fileName);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    const std::string rootName = NodeName(root);
    std::string prefix = root && root->ns && root->ns->prefix ? reinterpret_cast<const char*>(root->ns->prefix) : "";
    auto is = [&](const char* name) { return rootName == name; };
    (void)prefix;  // libxml2 keeps the prefix apart from the name
    auto& m = *ctx._sdiMsg;

    if (is("postacert")) {
        // Receipt data inside an enclosed mail describes that mail and not the one received, so it
        // is passed over without an error.
        if (!receiptsAllowed) return;
        bool present = false;
        std::string err = Attr(root, "errore", present);
        // `present` is overwritten here on purpose: only "tipo" is mandatory, while a missing
        // "errore" reads as empty and counts as no error.
        std::string tipo = Attr(root, "tipo", present);
        if (!present) throw EZelSvcSDIUnsupportedMessage("PEC: Attributo \"tipo\" non definito in <postacert>");
        const bool delivered = tipo == "avvenuta-consegna";
        // The provider's receipts, the failures among them reported against the mail they answer.
        static const std::set<std::string> ricevute = {"accettazione",      "avvenuta-consegna", "presa-in-carico",
                                                       "preavviso-errore-consegna", "errore-consegna",
                                                       "non-accettazione",  "rilevazione-virus"};
        // The two cases treat failures differently. For a provider's receipt, an error is the news
        // to report, so only the kind is checked; for any other mail, an error other than
        // "nessuno" refuses the message.
        if (ctx.GotPecService && !ricevute.count(tipo))
            throw EZelSvcSDIUnsupportedMessage("PEC: Ricevuta non supportata (%s)", {tipo});
        if (!ctx.GotPecService && !err.empty() && err != "nessuno")
            throw EZelSvcSDIUnsupportedMessage("PEC: Rilevato stato d'errore \"%s\"", {err});
        xmlNode* head = Child(root, "intestazione");
        if (!head) throw EZelSvcSDIUnsupportedMessage("PEC: Nodo <intestazione> non definito in <postacert>");
        ctx.PecMittente = NodeText(Child(head, "mittente"));
        const std::string dest = NodeText(Child(head, "destinatari"));
        const std::string subj = NodeText(Child(head, "oggetto"));
        xmlNode* dati = Child(root, "dati");
        ctx.PecTipo = tipo;
        ctx.PecOggetto = subj;
        ctx.PecMsgId = NodeText(Child(dati, "msgid"));
        // Leaves the bare identifier: " <abc@x> " becomes "abc@x". The emptiness test protects
        // front() and back() when the element is missing or holds nothing but brackets and blanks.
        while (!ctx.PecMsgId.empty() && (ctx.PecMsgId.front() == '<' || std::isspace(static_cast<unsigned char>(ctx.PecMsgId.front()))))
            ctx.PecMsgId.erase(0, 1);
        while (!ctx.PecMsgId.empty() && (ctx.PecMsgId.back() == '>' || std::isspace(static_cast<unsigned char>(ctx.PecMsgId.back()))))
            ctx.PecMsgId.pop_back();
        // Builds one text from the code and its explanation: "no-dest" and "casella inesistente"
        // give "no-dest: casella inesistente". With "nessuno" the code is dropped and an
        // explanation, if there is one, stands alone.
        ctx.PecErrore = err == "nessuno" ? std::string() : err;
        if (const std::string esteso = NodeText(Child(dati, "errore-esteso")); !esteso.empty())
            ctx.PecErrore += (ctx.PecErrore.empty() ? "" : ": ") + esteso;
        // A receipt must concern a mail sent to the SdI, or one whose subject starts with the
        // application's own tag, in any case of letters.
        if (ctx.GotPecService && Lower(subj).rfind(Lower("[Zelvora/SDI]"), 0) != 0 &&
            !EndsWith(dest, ctx._params._sdiPecDom))
            throw EZelSvcSDIUnsupportedMessage(
                "PEC: Ricevuta non pertinente, dominio destinatario (%s) non corrispondente a SdI (%s)",
                {dest, ctx._params._sdiPecDom});
        // Needs PecMittente, set above. The type is assigned only after this check, so a refused
        // receipt does not turn a following invoice into an outgoing one.
        VerificaMittente(ctx, subj);
        if (delivered) m.Tipo = MT::mtFatturaOutConfermata;
        return;
    }
    if (is("FatturaElettronica") || is("FatturaElettronicaSemplificata")) {
        if (is("FatturaElettronicaSemplificata"))
            throw EZelSvcSDIUnsupportedMessage("Ciclo di fatturazione semplificata disabilitato in questa build.");
        m.FatturaFile = fileName;
        const bool outgoing = m.Tipo == MT::mtFatturaOutConfermata;
        if (outgoing) {
            Debug(ctx, "Parsing fattura/lotto in uscita: %s", {m.FatturaId()});
        } else {
            m.Tipo = MT::mtFatturaIn;
            Debug(ctx, "Parsing fattura/lotto in ingresso: %s", {m.FatturaId()});
        }
        // Remembered as an index and not an iterator, which the insertions below would invalidate.
        // Each normalised document goes in at this same place, ahead of the original file, so two
        // bodies end up as second, first, original.
        const std::size_t invoicePos = m.Attachments.size();
        m.Attachments.push_back(TRZelSvcSDIAttachment::Create(fileName, "text/xml", data, !outgoing));
        xmlNode* header = TrovaNodo(root, {"FatturaElettronicaHeader"}, true);
        std::vector<TRZelSvcSDIAttachment> extracted;
        // Positions count the root's elements (blank text between them is not a node
        // of the document's content).
        int i = -1;
        for (xmlNode* c = root->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            ++i;
            if (NodeName(c) != "FatturaElettronicaBody") continue;
            zel::xml::XmlDocument single(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
            // Mode 2 copies the root with its attributes and namespaces but no children. The
            // header and one body are then added, giving each invoice of a batch a complete file
            // of its own.
            xmlNode* top = xmlDocCopyNode(root, single.get(), 2);
            xmlDocSetRootElement(single.get(), top);
            xmlAddChild(top, xmlDocCopyNode(header, single.get(), 1));
            xmlNode* body = xmlDocCopyNode(c, single.get(), 1);
            xmlAddChild(top, body);
            // One set per body is enough, since the path built below contains the body's position
            // and paths of different bodies cannot coincide.
            std::set<std::string> seen;
            for (xmlNode* a = body->children; a; a = a->next) {
                if (a->type != XML_ELEMENT_NODE || NodeName(a) != "Allegati") continue;
                // An attachment that cannot be extracted costs a warning and not the invoice: the
                // loop goes on with the next one.
                try {
                    std::string name = NodeText(Child(a, "NomeAttachment"));
                    if (name.empty()) throw EZelSvcSDIException("L'allegato deve avere un nome file valido.");
                    // The name is written by the invoice's sender and may contain a path; only the
                    // part after the last slash or backslash is kept, and what remains must still
                    // be a real file name.
                    if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
                    if (name.empty() || name == "." || name == "..")
                        throw EZelSvcSDIException("L'allegato deve avere un nome file valido.");
                    xmlNode* att = Child(a, "Attachment");
                    const std::string content = Base64Decode(NodeText(att));
                    // With the header as element 0, the first body gives a path such as "X#1.d",
                    // then the content's SHA-1, then "doc.pdf". Attachments of the same name but
                    // different content thus stay apart; the same name with the same content is a
                    // duplicate.
                    const std::string rel = zel::Format("%s#%d.d", {m.FatturaId(), i}) + "\\" + Sha1Hex(content) + "\\" + name;
                    if (!seen.insert(rel).second) throw EZelSvcSDIException("Allegato duplicato: %s", {rel});
                    // Takes the encoded bytes out of the copied body, where the relative path set
                    // below points to the extracted file instead. The original tree is not
                    // changed. This follows the duplicate check, so a rejected attachment keeps
                    // its data in the normalised XML.
                    if (att) {
                        xmlUnlinkNode(att);
                        xmlFreeNode(att);
                    }
                    extracted.push_back(TRZelSvcSDIAttachment::Create(rel, "application/octet-stream", content, true));
                    xmlSetProp(a, reinterpret_cast<const xmlChar*>("zel-relPath"), reinterpret_cast<const xmlChar*>(rel.c_str()));
                } catch (const std::exception& e) {
                    Warn(ctx, "Errore durante l'estrazione dell'allegato: %s", {std::string(e.what())});
                }
            }
            TRZelSvcSDIRecvDocument d;
            d.FatturaFile = fileName;
            d.NormalizedAttachment = CreaAllegatoNormalizzato(fileName, top);
            d.NormalizedAttachment.FileName = zel::Format("%s#%d.zel.xml", {m.FatturaId(), i});
            LeggiDatiFattura(ctx, d, top);
            m.Attachments.insert(m.Attachments.begin() + static_cast<std::ptrdiff_t>(invoicePos), d.NormalizedAttachment);
            m.Documents.push_back(std::move(d));
        }
        // Added once all bodies have been read, so the extracted files follow the invoice. If a
        // body throws, neither they nor GotPayload are set.
        m.Attachments.insert(m.Attachments.end(), extracted.begin(), extracted.end());
        ctx.GotPayload = true;
        return;
    }
    // What the SdI sends the recipient of an invoice, never its sender.
    if (is("NotificaEsitoCommittente") || is("ScartoEsitoCommittente"))
        throw EZelSvcSDIUnsupportedMessage("Messaggio SdI per il destinatario di una fattura, non per chi la invia: %s",
                                           {rootName});
    if (xmlNode* nomeFile = TrovaNodo(root, {"NomeFile"}, false)) {
        m.FatturaFile = NodeText(nomeFile);
        // Brings both forms of the name to "X.xml", so the invoice identifier is "X" whether or
        // not the file was signed, and LeggiCopiaPropria can try the two names in turn.
        if (EndsWithNoCase(m.FatturaFile, ".xml.p7m")) m.FatturaFile = WithoutLastExt(m.FatturaFile);
        m.FatturaHash = NodeText(TrovaNodo(root, {"Hash"}, false));
        m.FatturaIdSdI = NodeText(TrovaNodo(root, {"IdentificativoSdI"}, true));
        // Both names of the metadata file are in use (B2B channel and the general one).
        if (is("FileMetadati") || is("MetadatiInvioFile")) {
            // The metadata accompany a received invoice and are only attached: GotPayload stays as
            // it was, because the invoice itself is the payload.
            m.Tipo = MT::mtFatturaIn;
            m.Attachments.push_back(TRZelSvcSDIAttachment::Create(fileName, "text/xml", data, true));
            return;
        }
        // Every message the SdI sends the sender of an invoice, public administration
        // and private alike: delivered, discarded, not deliverable (and, after ten
        // days, the attestation of it), the administration's outcome, and the term
        // for that outcome run out (the invoice then counts as accepted).
        if (is("RicevutaScarto") || is("NotificaScarto")) {
            m.Tipo = MT::mtFatturaOutRespinta;
            m.Notifica = "NS";
        } else if (is("RicevutaConsegna")) {
            m.Tipo = MT::mtFatturaOutApprovata;
            m.Notifica = "RC";
        } else if (is("RicevutaImpossibilitaRecapito") || is("NotificaMancataConsegna")) {
            m.Tipo = MT::mtFatturaOutApprovataSenzaRecapito;
            m.Notifica = "MC";
        } else if (is("AttestazioneTrasmissioneFattura")) {
            m.Tipo = MT::mtFatturaOutApprovataSenzaRecapito;
            m.Notifica = "AT";
        } else if (is("NotificaDecorrenzaTermini")) {
            m.Tipo = MT::mtFatturaOutPaApprovata;
            m.Notifica = "DT";
        } else if (is("NotificaEsito")) {
            // The administration's answer is in a nested element: EC01 means accepted and EC02
            // refused. Any other value is an error, so an unknown outcome cannot pass for one of
            // the two.
            const std::string esito = NodeText(TrovaNodo(root, {"EsitoCommittente", "Esito"}, true));
            if (esito == "EC01")
                m.Tipo = MT::mtFatturaOutPaApprovata;
            else if (esito == "EC02")
                m.Tipo = MT::mtFatturaOutPaRespinta;
            else
                throw EZelSvcSDIUnsupportedMessage("Esito SdI/PA non supportato: %s", {esito});
            m.Notifica = "NE";
        } else
            throw EZelSvcSDIUnsupportedMessage("Messaggio SdI non supportato: %s", {rootName});
        TRZelSvcSDIRecvDocument d;
        d.NormalizedAttachment = CreaAllegatoNormalizzato(fileName, root);
        // The normalised notice goes to the front and the original file to the end. For a signed
        // notice the order is therefore normalised, signed file, extracted XML.
        m.Attachments.insert(m.Attachments.begin(), d.NormalizedAttachment);
        ctx.GotPayload = true;
        m.Attachments.push_back(TRZelSvcSDIAttachment::Create(fileName, "text/xml", data, true));
        // Last because it can throw: the outcome, the identifiers and the attachments are already
        // in the message when the company's copy is missing or unreadable.
        LeggiCopiaPropria(ctx, std::move(d));
        return;
    }
    // Once a payload has been read, an XML of another kind adds a document read from the company's
    // copy of the invoice named in the message. Before one, it is only logged.
    if (ctx.GotPayload) {
        LeggiCopiaPropria(ctx, TRZelSvcSDIRecvDocument{});
        return;
    }
    Warn(ctx, "Ignorando contenuto XML non supportato: %s (%s)", {rootName, fileName});
}

namespace {

// An SdI archive holds a couple of files of a few megabytes at most.
constexpr std::size_t kMaxVociZip = 16;
// 16 MiB (16777216 bytes) for one unpacked file. Together with the limit on entries, this keeps
// what one archive can hold in memory to about 256 MiB.
constexpr std::size_t kMaxVoceZip = 16 * 1024 * 1024;

struct TVoceZip {
    std::string nome, dati;
};

// The XML and signed XML files of a ZIP archive, by their names without folders.
std::vector<TVoceZip> VociZip(TRProcessingContext& ctx, const std::string& data, const std::string& fileName) {
    // Only the ZIP format is enabled, so data in another archive format is refused when opened or
    // at its first entry. The reader works directly on `data`, which must stay alive until it is
    // freed.
    std::unique_ptr<archive, decltype(&archive_read_free)> a(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(a.get());
    // Builds the exception and leaves the throwing to the caller. libarchive's text belongs to the
    // archive object, so it is copied into the message while that still exists.
    const auto errore = [&](const char* testo) {
        const char* e = archive_error_string(a.get());
        return EZelSvcSDIUnsupportedMessage(testo, {fileName, std::string(e ? e : "formato non riconosciuto")});
    };
    if (archive_read_open_memory(a.get(), data.data(), data.size()) != ARCHIVE_OK)
        throw errore("Archivio %s non leggibile: %s");
    std::vector<TVoceZip> voci;
    archive_entry* e = nullptr;
    int esito = ARCHIVE_OK;
    std::size_t viste = 0;
    while ((esito = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
        // Counts folders and skipped files too, so the limit bounds the work done and not just the
        // files kept: the 17th entry is refused whatever it is.
        if (++viste > kMaxVociZip) throw EZelSvcSDIUnsupportedMessage("Archivio %s con troppi file.", {fileName});
        const char* percorso = archive_entry_pathname(e);
        std::string nome = percorso ? percorso : "";
        if (const auto slash = nome.find_last_of("/\\"); slash != std::string::npos) nome = nome.substr(slash + 1);
        if (archive_entry_filetype(e) != AE_IFREG ||
            (!EndsWithNoCase(nome, ".xml") && !EndsWithNoCase(nome, ".xml.p7m"))) {
            Debug(ctx, "Voce dell'archivio non processata: %s", {nome});
            continue;
        }
        std::string letti;
        char buf[1 << 16];
        la_ssize_t n = 0;
        // The size is checked on the bytes really unpacked and not on what the archive declares,
        // after each piece of 64 KiB; a file that expands beyond the limit is stopped at most one
        // piece past it.
        while ((n = archive_read_data(a.get(), buf, sizeof buf)) > 0) {
            letti.append(buf, static_cast<std::size_t>(n));
            if (letti.size() > kMaxVoceZip)
                throw EZelSvcSDIUnsupportedMessage("Archivio %s: %s troppo grande.", {fileName, nome});
        }
        if (n < 0) throw errore("Archivio %s danneggiato: %s");
        voci.push_back({std::move(nome), std::move(letti)});
    }
    // The loop stops at any result other than OK, and only the end of the archive is a success.
    // Without this test, a damaged archive would pass for a shorter one.
    if (esito != ARCHIVE_EOF) throw errore("Archivio %s danneggiato: %s");
    return voci;
}

// True when the file (XML, or signed XML) holds an invoice.
bool VoceFattura(const TVoceZip& v) {
    // Only looks at the root element and changes nothing in the context, so ElaboraZip can
    // classify every file before processing any.
    try {
        const std::string xml = EndsWithNoCase(v.nome, ".p7m") ? XmlDaCopia(v.dati) : v.dati;
        auto doc = zel::xml::ParseOutsideXml(xml, v.nome);
        const std::string radice = NodeName(xmlDocGetRootElement(doc.get()));
        return radice == "FatturaElettronica" || radice == "FatturaElettronicaSemplificata";
    } catch (const std::exception&) {
        return false;  // read, and refused with its reason, as any other file
    }
}

}  // namespace

// Two passes, because the invoice may come before the notice in the archive and whether to skip it
// depends on the other files. With an invoice and an attestation, the flags are {true, false}: the
// first is skipped and the second read. With an invoice alone there is no notice, so it is
// processed as a received one.
void ElaboraZip(TRProcessingContext& ctx, const std::string& data, const std::string& fileName) {
    Debug(ctx, "Lettura archivio: %s", {fileName});
    const std::vector<TVoceZip> voci = VociZip(ctx, data, fileName);
    std::vector<bool> fattura;
    bool avvisi = false;
    for (const auto& v : voci) {
        fattura.push_back(VoceFattura(v));
        avvisi = avvisi || !fattura.back();
    }
    // The SdI's attestation that an invoice could not be delivered comes as an
    // archive of the signed attestation and the invoice it is about: the
    // attestation is the message; the invoice is the company's own (read from
    // its copy, as for every notice), not one received.
    bool letta = false;
    for (std::size_t i = 0; i < voci.size(); ++i) {
        if (avvisi && fattura[i]) {
            Debug(ctx, "Fattura allegata all'avviso, non elaborata: %s", {voci[i].nome});
            continue;
        }
        // ".p7m" is enough here, as VociZip keeps only names ending in ".xml" or ".xml.p7m".
        if (EndsWithNoCase(voci[i].nome, ".p7m"))
            ElaboraP7m(ctx, voci[i].dati, true, voci[i].nome);
        else
            ElaboraXml(ctx, voci[i].dati, false, voci[i].nome);
        letta = true;
    }
    // Reached when the archive held no XML files: if there is a notice it is read, and if there is
    // none all the invoices are.
    if (!letta) throw EZelSvcSDIUnsupportedMessage("Archivio %s senza file XML del SdI.", {fileName});
}

// Entry point for a file on its own, chosen by extension. A mail counts as top-level, so its
// envelope and sender are checked; the other kinds are read with receipt data not accepted. An
// unknown extension throws, while for a part of a mail it is only logged.
void ElaboraFile(TRProcessingContext& ctx, const std::string& data, const std::string& fileName) {
    if (EndsWithNoCase(fileName, ".xml"))
        ElaboraXml(ctx, data, false, fileName);
    else if (EndsWithNoCase(fileName, ".xml.p7m"))
        ElaboraP7m(ctx, data, true, fileName);
    else if (EndsWith(fileName, ".eml"))
        ElaboraEml(ctx, data, true);
    else if (EndsWithNoCase(fileName, ".zip"))
        ElaboraZip(ctx, data, fileName);
    else
        throw EZelSvcSDIUnsupportedMessage("Estensione file (%s) non supportata",
                                           {std::filesystem::path(fileName).extension().string()});
}

}  // namespace ZelSvc::Modules::SDIViaPec::Impl
