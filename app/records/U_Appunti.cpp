/*
 * Writes an item, a goods receipt, a sales document or a supplier order as XML text, and reads
 * such text back as a new item or as rows for a sales document. The copying side writes columns in
 * a fixed order and the pasting side reads nearly all of them by position, so a select list and
 * the index numbers that read it must change together. TipoAppunti recognises the payload by its
 * root tag and so decides the path; RigheAppunti then yields rows of plain text, which
 * TRigaAppunti converts on request. Pasting an item inserts it through the caller's transaction,
 * while pasting into a document returns prepared rows and error texts to the caller.
 */
#include "app/records/U_Appunti.h"

#include <cstring>

#include "app/core/U_FunzioniDatabase.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_RigheApp.h"
#include "app/core/U_ZelFunctionBase.h"
#include "app/core/U_ZelFunctionIva.h"
#include "app/records/U_ObjArticolo.h"
#include "platform/core/Text.h"
#include "platform/db/Identifier.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/xml/OutsideXml.h"

namespace zelvora {

namespace {

const std::string kDichiarazione = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + CRLF;

// The sequence ]]> would end a CDATA section early, so each one is split over two adjacent
// sections: the first ends after ]] and the second begins with >. A parser joins the sections
// again, so a]]>b comes back unchanged.
std::string Cdata(const std::string& t) {
    return "<![CDATA[" + zel::StringReplace(t, "]]>", "]]]]><![CDATA[>", zel::rfReplaceAll) + "]]>";
}

// Text columns are wrapped by Cdata even when NULL, which is why they are tested before the NULL
// check. For the other kinds NULL gives an empty element, which ValoreDi later turns back into an
// empty value instead of a zero.
std::string Valore(const zel::db::Statement& st, int i) {
    const zel::db::FieldInfo& f = st.Field(i);
    using T = zel::db::FieldType;
    if (f.type == T::String || f.type == T::Text) return Cdata(st.IsNull(i) ? std::string() : st.GetString(i));
    if (st.IsNull(i)) return {};
    switch (f.type) {
        case T::Numeric:
            // The number of decimals follows the column's scale: 12.5 with a scale of 2 is written
            // 12,50. Importo tries this comma form first when the payload is read.
            return st.GetCurrency(i).ToFixed(f.scale, ',');
        case T::Double: {
            std::string s = zel::FloatToText(st.GetDouble(i), std::chars_format::fixed, 6);
            // Floating values get the same decimal comma as the fixed-point ones, so 0.500000 is
            // written 0,500000.
            for (char& c : s)
                if (c == '.') c = ',';
            return s;
        }
        case T::Date:
            return zel::DateToStr(st.GetDateTime(i));
        case T::Timestamp:
        case T::Time:
            return zel::DateTimeToStr(st.GetDateTime(i));
        case T::Boolean:
            return st.GetBool(i) ? "1" : "0";
        default:
            return std::to_string(st.GetInt64(i));
    }
}

void Colonne(const zel::db::Statement& st, std::string& out) {
    for (int i = 0; i < st.FieldCount(); ++i) {
        // Lower-casing loses the case of the column name. It matters only for the additional
        // document columns, whose names RigheDocumentoDaAppunti puts back in capitals before
        // looking them up.
        const std::string nome = zel::LowerCase(st.Field(i).name);
        out += "<" + nome + ">" + Valore(st, i) + "</" + nome + ">" + CRLF;
    }
}

// A one-record table: its columns, then an empty line before the closing tag.
void Record(zel::db::Transaction& tr, const char* tabella, const std::string& sql, int id, std::string& out) {
    out += std::string("<") + tabella + ">" + CRLF;
    zel::db::Statement st(tr, sql);
    st.Set("ID", id);
    // When no record has this key the element is written without columns, and RigheAppunti then
    // returns no row for it.
    if (st.Next()) Colonne(st, out);
    out += std::string(CRLF) + "</" + tabella + ">" + CRLF;
}

// A row table: each row between <row> and </row>, an empty line before the closing one.
void Righe(zel::db::Transaction& tr, const char* tabella, const std::string& sql, int id, std::string& out) {
    out += std::string("<") + tabella + ">" + CRLF;
    zel::db::Statement st(tr, sql);
    st.Set("ID", id);
    while (st.Next()) {
        out += std::string("<row>") + CRLF;
        Colonne(st, out);
        out += std::string(CRLF) + "</row>" + CRLF;
    }
    out += std::string("</") + tabella + ">" + CRLF;
}

// The line breaks written between tags become text nodes in the parsed tree, so only element nodes
// are kept. A null node gives an empty list.
std::vector<xmlNode*> Figli(xmlNode* n) {
    std::vector<xmlNode*> r;
    for (xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) r.push_back(c);
    return r;
}

std::string Contenuto(xmlNode* n) {
    // libxml2 hands over a newly allocated buffer, so the text is copied into the string before
    // the buffer is released.
    xmlChar* t = xmlNodeGetContent(n);
    std::string r = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return r;
}

// These names must match the root tags written by the four Copia functions, because TipoAppunti
// compares them exactly.
const char* Radice(TTipoAppunti t) {
    switch (t) {
        case TTipoAppunti::Articolo: return "ARTICOLO";
        case TTipoAppunti::Carico: return "CARICO_MERCE";
        case TTipoAppunti::Documento: return "DOCUMENTO";
        case TTipoAppunti::OrdineFornitore: return "ORDINE_FORNITORE";
        default: return "";
    }
}

// The item's columns in the payload's order, with the kind each value is read as:
// i integer, f fixed-point, d date, t text.
struct TColonnaAppunti {
    const char* Nome;
    char Tipo;
};
// ElencoAAA builds the select list from this array, and IncollaArticolo takes value i of the
// payload for entry i. Inserting or moving an entry therefore shifts the values of a payload
// copied with the earlier order.
constexpr TColonnaAppunti ColonneAAA[] = {
    {"ID_AAA", 'i'}, {"FOR_PRE", 'i'}, {"ID_ASPM", 'i'}, {"ID_VAL", 'i'}, {"ID_M", 'i'}, {"ID_CAT", 'i'},
    {"ID_CAT1", 'i'}, {"ID_CAT2", 'i'}, {"ID_IVA", 'i'}, {"CODA", 't'}, {"CODN", 't'}, {"DES", 't'},
    {"CAT", 't'}, {"UNI", 't'}, {"SCONTO1", 'f'}, {"SCONTO2", 'f'}, {"UBICAZ", 't'}, {"DISTBASE", 'i'},
    {"DETTAGL", 'i'}, {"RICARICO", 'i'}, {"DATA1", 'd'}, {"DATA2", 'd'}, {"LOGIC1", 'i'}, {"LOGIC2", 'i'},
    {"CHAR1", 't'}, {"CHAR2", 't'}, {"CHAR3", 't'}, {"CP", 'i'}, {"ACQ", 'f'}, {"CASSA", 'i'},
    {"ECOM", 'i'}, {"D", 'i'}, {"UDES", 't'}, {"EVAS", 'i'}, {"TCOD", 'i'}, {"CCO", 't'},
    {"ORD_CLI", 'f'}, {"GIACENZA", 'f'}, {"RIORD", 'f'}, {"QUA_1", 'f'}, {"SOTTSC", 'i'}, {"SCORTA", 'f'},
    {"NUMERIC1", 'i'}, {"QUA_2", 'f'}, {"ORD_FOR", 'f'}, {"IMBAL", 'f'}, {"PROVVIG", 'f'}, {"TIPO_PROV", 'i'},
    {"ID_UM", 'i'}, {"PESO", 'f'}, {"ID_PADRE", 'i'}, {"ID_TAGLIA", 'i'}, {"ID_COLORI", 'i'}, {"ALTRO", 't'},
    {"ID_ALTRO", 'i'}, {"N", 'i'}, {"ID_TIPO_TAGLIA", 'i'}, {"LIFO", 'f'}, {"FIFO", 'f'}, {"CMEDIO", 'f'},
    {"ID_MARCA", 'i'}, {"ID_STAGIONE", 'i'}, {"RAEE", 'f'}, {"RAEE_CCO", 't'}, {"P_DETTAGL", 'i'},
    {"ESCLUDI_EC", 'i'}, {"ID_NSERIE", 'i'}, {"IMG1", 't'}, {"IMG2", 't'}, {"IMG3", 't'}, {"IMG_ECOM", 'i'},
    {"NOVITA", 'i'}, {"ESAURITO", 'i'}, {"ID_PAG_AAA", 'i'}, {"ESTESA_FORMATO", 'i'}, {"IMG1_DATA", 'd'},
    {"IMG2_DATA", 'd'}, {"IMG3_DATA", 'd'}, {"CODP", 't'}, {"PUNTI", 'f'}};

// The 41 columns of a document row, in the payload's order.
constexpr const char* ColonneDOCDET[] = {
    "ID_DOCDET", "ID_DOC", "ID_AAA", "ID_LOTTO", "ID_M", "ID_FATT", "ID_IVA", "COLLI", "CP", "CS", "PREZZO",
    "PREZZOIVATO", "IMPONIBILE", "IMPORTO", "SCONTO", "FIX", "MEMO", "QUANTITA", "SCONTOCAL", "PERC_PROV", "PROV",
    "QLORDA", "ID_UM", "ID_CARICO", "DATA", "ID_ORD", "PKL", "Q1", "Q2", "Q3", "Q4", "ACQ", "RAEE", "ORD", "ID_M2",
    "CCO", "P_ID_DOCDET", "ID_PAG_AAA", "STOP_ORDINE", "PESO", "TOT_PESO"};
// Marks the boundary inside a copied document row: positions below it are the fixed columns,
// positions from it onwards are the additional ones read by name.
constexpr std::size_t kColonneDOCDET = std::size(ColonneDOCDET);

// The prefix goes before each name, so DOCDET. gives DOCDET.ID_DOCDET, DOCDET.ID_DOC and so on.
// CopiaDocumento needs it because ID_DOCDET exists in both tables once DOCDET_AGG is joined.
std::string Elenco(const char* prefisso, const auto& nomi) {
    std::string r;
    for (const auto& n : nomi) r += (r.empty() ? "" : ", ") + std::string(prefisso) + n;
    return r;
}

std::string ElencoAAA() {
    std::string r;
    for (const TColonnaAppunti& c : ColonneAAA) r += (r.empty() ? "" : ", ") + std::string(c.Nome);
    return r;
}

// Text passes as it stands, even blank. For the other kinds blank text gives an empty value, as
// does a key or date that cannot be read; an amount that cannot be read becomes zero through
// Importo.
zel::db::Value ValoreDi(const TRigaAppunti& r, std::size_t i, char tipo) {
    if (tipo == 't') return r.Testo(i);
    if (zel::Trim(r.Testo(i)).empty()) return {};
    if (tipo == 'i') return r.Chiave(i);
    if (tipo == 'f') return r.Importo(i);
    if (auto d = r.Data(i)) return *d;
    return {};
}

// A document row's column from its payload text, by the record's own field kinds.
void Imposta(int& f, const TRigaAppunti& r, std::size_t i, int) { f = r.Intero(i).value_or(0); }
void Imposta(std::int16_t& f, const TRigaAppunti& r, std::size_t i, int) {
    // Blank or unreadable text gives 0. The number is parsed as an int first and then narrowed to
    // the 16 bits of the field.
    f = static_cast<std::int16_t>(r.Intero(i).value_or(0));
}
void Imposta(zel::Currency& f, const TRigaAppunti& r, std::size_t i, int) { f = r.Importo(i); }
void Imposta(double& f, const TRigaAppunti& r, std::size_t i, int) { f = r.Importo(i).ToDouble(); }
void Imposta(TDataNull& f, const TRigaAppunti& r, std::size_t i, int) {
    if (auto d = r.Data(i)) f = *d;
    else f = std::nullopt;
}
void Imposta(std::string& f, const TRigaAppunti& r, std::size_t i, int cap) {
    f = r.Testo(i);
    // A cap of 0 means no limit. Copy counts characters from 1, so the first cap characters are
    // kept.
    if (cap > 0 && static_cast<int>(f.size()) > cap) f = zel::Copy(f, 1, cap);
}

// ZEL_REC_DOCDET expands the macro over the record's fields, producing a chain of name tests; the
// C++ type of the matching field selects the Imposta overload. The comparison is case-sensitive,
// and a name the record does not have returns false and changes nothing.
bool ImpostaPerNome(rDOCDET& d, const std::string& nome, const TRigaAppunti& r, std::size_t i) {
#define ZEL_APPUNTI_IMPOSTA(N, T, C) \
    if (nome == #N) {                \
        Imposta(d.F##N, r, i, C);    \
        return true;                 \
    }
    ZEL_REC_DOCDET(ZEL_APPUNTI_IMPOSTA, ZEL_APPUNTI_IMPOSTA)
#undef ZEL_APPUNTI_IMPOSTA
    return false;
}

bool ArticoloEsiste(zel::db::Transaction& tr, int ID_AAA) {
    zel::db::Statement s(tr, "Select 1 From AAA Where ID_AAA = :A");
    s.Set("A", ID_AAA);
    return s.Next();
}

}  // namespace

// ---- kinds

const char* FormatoAppunti(TTipoAppunti tipo) {
    switch (tipo) {
        case TTipoAppunti::Articolo: return "ARTICOLO_STR";
        case TTipoAppunti::Carico: return "CARICO_DET_STR";
        case TTipoAppunti::Documento: return "DOCUMENTO_STR";
        case TTipoAppunti::OrdineFornitore: return "ORDINE_FORNITORI_STR";
        default: return "";
    }
}

TTipoAppunti TipoAppunti(const std::string& testo) {
    // The root's opening tag is the second line of the payload.
    const auto a = testo.find("?>");
    // The search starts after the declaration, or at the beginning when there is none. What stands
    // between this bracket and the next closing one must equal a known root name exactly, so a
    // root tag with attributes gives Nessuno.
    const auto inizio = testo.find('<', a == std::string::npos ? 0 : a + 2);
    if (inizio == std::string::npos) return TTipoAppunti::Nessuno;
    const auto fine = testo.find('>', inizio);
    if (fine == std::string::npos) return TTipoAppunti::Nessuno;
    const std::string radice = testo.substr(inizio + 1, fine - inizio - 1);
    for (TTipoAppunti t : {TTipoAppunti::Articolo, TTipoAppunti::Carico, TTipoAppunti::Documento,
                           TTipoAppunti::OrdineFornitore})
        if (radice == Radice(t)) return t;
    return TTipoAppunti::Nessuno;
}

// Only the three kinds that can become document rows have a question; an item gives an empty
// string.
std::string DomandaIncolla(TTipoAppunti tipo) {
    switch (tipo) {
        case TTipoAppunti::Documento: return "Incollare righe documento di vendita?";
        case TTipoAppunti::Carico: return "Incollare righe carico merce?";
        case TTipoAppunti::OrdineFornitore: return "Incollare righe ordine fornitore?";
        default: return {};
    }
}

// ---- reading

std::string TRigaAppunti::Testo(std::size_t i) const { return i < Valori.size() ? Valori[i] : std::string(); }

std::optional<int> TRigaAppunti::Intero(std::size_t i) const {
    const std::string t = zel::Trim(Testo(i));
    if (t.empty()) return std::nullopt;
    try {
        std::size_t fine = 0;
        const int n = std::stoi(t, &fine);
        // The whole trimmed text must be a number: 12 gives 12, while 12a stops at position 2 of 3
        // and gives nothing. Blank text gives nothing too, and a number too large for an int makes
        // stoi throw, which ends the same way.
        if (fine != t.size()) return std::nullopt;
        return n;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A blank or unreadable key becomes an empty value, not 0, so an insert does not refer to a record
// numbered 0.
zel::db::Value TRigaAppunti::Chiave(std::size_t i) const {
    auto n = Intero(i);
    return n ? zel::db::Value(*n) : zel::db::Value();
}

zel::Currency TRigaAppunti::Importo(std::size_t i) const {
    const std::string t = zel::Trim(Testo(i));
    // The comma form written by Valore is tried first, then the parser's default form. Text that
    // fits neither gives a zero amount, so callers cannot tell it from a real zero.
    if (auto c = zel::Currency::TryParse(t, ',')) return *c;
    if (auto c = zel::Currency::TryParse(t)) return *c;
    return {};
}

std::optional<zel::TDateTime> TRigaAppunti::Data(std::size_t i) const {
    const std::string t = zel::Trim(Testo(i));
    zel::TDateTime d;
    if (!t.empty() && zel::TryStrToDate(t, d)) return d;
    return std::nullopt;
}

// Looks for the table among the direct children of the root, with an exact, case-sensitive name,
// and takes the first match. A table that is not there gives an empty list, the same result as a
// table without rows.
std::vector<TRigaAppunti> RigheAppunti(const std::string& testo, const char* tabella) {
    std::vector<TRigaAppunti> righe;
    const zel::xml::XmlDocument doc = zel::xml::ParseOutsideXml(testo, "appunti.xml");
    xmlNode* t = nullptr;
    for (xmlNode* c : Figli(xmlDocGetRootElement(doc.get())))
        if (std::strcmp(reinterpret_cast<const char*>(c->name), tabella) == 0) {
            t = c;
            break;
        }
    if (!t) return righe;
    const std::vector<xmlNode*> figli = Figli(t);
    // A one-record table holds its columns directly; a row table holds rows.
    const bool record = !figli.empty() && Figli(figli.front()).empty();
    auto leggi = [](const std::vector<xmlNode*>& colonne) {
        TRigaAppunti r;
        for (xmlNode* c : colonne) {
            // Names and values are added in pairs, so index i refers to the same column in both
            // lists. Both are copied out of the tree, which is gone once this function returns.
            r.Nomi.push_back(reinterpret_cast<const char*>(c->name));
            r.Valori.push_back(Contenuto(c));
        }
        return r;
    };
    if (record) {
        righe.push_back(leggi(figli));
        return righe;
    }
    for (xmlNode* row : figli) righe.push_back(leggi(Figli(row)));
    return righe;
}

// ---- items

std::string CopiaArticolo(zel::db::Transaction& tr, int ID_AAA) {
    std::string out = kDichiarazione + "<ARTICOLO>" + CRLF;
    Record(tr, "AAA", "Select " + ElencoAAA() + " From AAA Where ID_AAA = :ID", ID_AAA, out);
    // IncollaArticolo reads these columns by position: 1 ID_LISTINO, 2 LISTINO, 4 PROVV, 5 CP, 6
    // SCONTO and 7 QTA. Positions 0 and 3 hold the source's keys, which it replaces with new ones.
    Righe(tr, "LISTINI_AAA",
          "Select ID_LAAA, ID_LISTINO, LISTINO, ID_AAA, PROVV, CP, SCONTO, QTA From LISTINI_AAA Where ID_AAA = :ID",
          ID_AAA, out);
    // On pasting, positions 2 ID_M, 3 UBICAZ and 5 CP are used. The quantity at position 4 is
    // written but not taken over.
    Righe(tr, "GIACENZA", "Select ID_GIA, ID_AAA, ID_M, UBICAZ, GIACENZA, CP From GIACENZA Where ID_AAA = :ID",
          ID_AAA, out);
    out += std::string("</ARTICOLO>") + CRLF;
    return out;
}

// Returns the key of the new item, or 0 when the payload is of another kind or has no item
// columns; both checks come before anything is written. The transaction belongs to the caller, who
// decides whether the inserts stay.
int IncollaArticolo(zel::db::Transaction& tr, const TGeneratori& gen, const std::string& testo) {
    if (TipoAppunti(testo) != TTipoAppunti::Articolo) return 0;
    const std::vector<TRigaAppunti> aaa = RigheAppunti(testo, "AAA");
    if (aaa.empty() || aaa.front().Valori.empty()) return 0;
    const TRigaAppunti& art = aaa.front();
    // The generator is used when it has a connection. Without one, or when it yields no usable
    // key, the key is drawn through the paste's own transaction.
    int chiave = gen.Connessione ? newID_AAA(gen, tr) : 0;
    if (chiave < 1) chiave = Pk(tr, "ID_AAA");
    // A new item: its own key and number, nothing in stock or on order, no costs.
    const int numero = ProssimoNumeratore(tr, "AAA");
    zel::db::Params p;
    std::string nomi, valori;
    // The column list, the placeholders and the parameters grow in the same pass and so stay
    // aligned: after two entries the texts are ID_AAA, FOR_PRE and :ID_AAA, :FOR_PRE.
    for (std::size_t i = 0; i < std::size(ColonneAAA); ++i) {
        const std::string nome = ColonneAAA[i].Nome;
        nomi += (nomi.empty() ? "" : ", ") + nome;
        valori += (valori.empty() ? ":" : ", :") + nome;
        // The payload's value is read first and then overwritten for the columns a new item must
        // not inherit. The overrides must stay below this line, or the source's key, number and
        // stock would be inserted.
        zel::db::Value v = ValoreDi(art, i, ColonneAAA[i].Tipo);
        if (nome == "ID_AAA") v = chiave;
        if (nome == "N") v = numero;
        // Both flags are set to 1 whatever the source item held.
        if (nome == "CASSA" || nome == "ECOM") v = 1;
        for (const char* zero : {"GIACENZA", "ORD_CLI", "ORD_FOR", "LIFO", "FIFO", "CMEDIO"})
            if (nome == zero) v = zel::Currency{};
        p.emplace_back(nome, std::move(v));
    }
    // The item goes in before its prices and stock rows, which carry its key. The stock loop also
    // relies on this order, since it looks for a row the new item may already have.
    tr.Execute("Insert Into AAA (" + nomi + ") Values (" + valori + ")", p);
    for (const TRigaAppunti& r : RigheAppunti(testo, "LISTINI_AAA"))
        tr.Execute("Insert Into LISTINI_AAA (ID_LAAA, ID_LISTINO, LISTINO, ID_AAA, PROVV, CP, SCONTO, QTA) "
                   "Values (:K, :L, :P, :A, :PROVV, :CP, :S, :Q)",
                   {{"K", Pk(tr, "ID_LISTINI_AAA")}, {"L", r.Chiave(1)}, {"P", r.Importo(2)}, {"A", chiave},
                    {"PROVV", r.Importo(4)}, {"CP", r.Chiave(5)}, {"S", r.Testo(6)}, {"Q", r.Importo(7)}});
    // One stock row per item and warehouse: the one the new item may already have
    // (its default warehouse) only takes the location.
    for (const TRigaAppunti& r : RigheAppunti(testo, "GIACENZA")) {
        // Is Not Distinct From treats two NULLs as equal, so a stock row without a warehouse finds
        // its counterpart. A plain equals sign would not match NULL, and a second row would be
        // inserted.
        zel::db::Statement c(tr, "Select ID_GIA From GIACENZA Where ID_AAA = :A And ID_M Is Not Distinct From :M");
        c.Set("A", chiave).Set("M", r.Chiave(2));
        if (c.Next()) {
            // The key is read while the cursor is still open, because the cursor is closed before
            // the update runs.
            const int gia = c.GetInt(0);
            c.CloseCursor();
            tr.Execute("Update GIACENZA Set UBICAZ = :U Where ID_GIA = :K", {{"U", r.Testo(3)}, {"K", gia}});
            continue;
        }
        c.CloseCursor();
        // The quantity is a literal 0: the location and CP are copied, the source's stock is not.
        tr.Execute("Insert Into GIACENZA (ID_GIA, ID_AAA, ID_M, UBICAZ, GIACENZA, CP) Values (:K, :A, :M, :U, 0, :CP)",
                   {{"K", Pk(tr, "ID_GIACENZA")}, {"A", chiave}, {"M", r.Chiave(2)}, {"U", r.Testo(3)},
                    {"CP", r.Chiave(5)}});
    }
    return chiave;
}

// ---- receipts, documents, supplier orders

std::string CopiaCarico(zel::db::Transaction& tr, int ID_CARICO) {
    std::string out = kDichiarazione + "<CARICO_MERCE>" + CRLF;
    Record(tr, "CARICO", "Select * From QCARICO Where ID_CARICO = :ID", ID_CARICO, out);
    // RigheDocumentoDaAppunti reads positions 3 ID_AAA, 4 ID_LOTTO, 5 QUAN, 10 CP and 12 SCONTO.
    // The other columns travel in the payload but are not used when pasting into a document.
    Righe(tr, "CARICO_DET",
          "Select ID_CARICO_DET, ID_CARICO, ID_DOCDET, ID_AAA, ID_LOTTO, QUAN, PREZZO, ID_M, CS, CONTROLLO, CP, "
          "LISTINO, SCONTO, ID_ORDFDET, ID_PRO_CA, ID_PRO_SCA From CARICO_DET Where ID_CARICO = :ID "
          "Order By ID_CARICO_DET",
          ID_CARICO, out);
    out += std::string("</CARICO_MERCE>") + CRLF;
    return out;
}

std::string CopiaDocumento(zel::db::Transaction& tr, int ID_DOC, const std::vector<TColonnaAggiuntiva>& agg) {
    std::string out = kDichiarazione + "<DOCUMENTO>" + CRLF;
    Record(tr, "DOCMAST", "Select * From QDOCMAST Where ID_DOC = :ID", ID_DOC, out);
    // The fixed columns come first and the additional ones are appended after them, which is what
    // lets the reader split a row at kColonneDOCDET. Sorting by ORD keeps the rows' sequence,
    // since pasting numbers them in payload order.
    std::string sql = "Select " + Elenco("DOCDET.", ColonneDOCDET);
    if (agg.empty()) {
        sql += " From DOCDET Where ID_DOC = :ID Order By ORD, ID_DOCDET";
    } else {
        // The names come from the catalogue; checked all the same before they go into the text.
        for (const TColonnaAggiuntiva& c : agg)
            sql += ", DOCDET_AGG.\"" + zel::db::PlainIdentifier(c.Nome, "colonna di DOCDET_AGG") + "\"";
        // The left join keeps rows that have no additional data. Their extra columns come out
        // empty, and pasting then drops them.
        sql += " From DOCDET Left Join DOCDET_AGG On DOCDET_AGG.ID_DOCDET = DOCDET.ID_DOCDET "
               "Where DOCDET.ID_DOC = :ID Order By DOCDET.ORD, DOCDET.ID_DOCDET";
    }
    Righe(tr, "DOCDET", sql, ID_DOC, out);
    out += std::string("</DOCUMENTO>") + CRLF;
    return out;
}

std::string CopiaOrdineFornitore(zel::db::Transaction& tr, int ID_ORD) {
    std::string out = kDichiarazione + "<ORDINE_FORNITORE>" + CRLF;
    Record(tr, "ORDF", "Select * From QORDF Where ID_ORD = :ID", ID_ORD, out);
    // Pasting reads positions 2 ID_AAA, 4 ID_LOTTO, 5 QUAN, 7 DATACON, 9 CP, 11 ID_UM, 13 SCONTO,
    // 14 SCONTOCAL and 19 RL. The join to RL supplies the text of rows whose ID_AAA is not an
    // item, so RL must stay at position 19.
    Righe(tr, "ORDFDET",
          "Select ORDFDET.ID_ORDFDET, ORDFDET.ID_ORD, ORDFDET.ID_AAA, ORDFDET.ID_CLI, ORDFDET.ID_LOTTO, ORDFDET.QUAN, "
          "ORDFDET.PREZZO, ORDFDET.DATACON, ORDFDET.RICEVUTA, ORDFDET.CP, ORDFDET.ID_AAA_FOR, ORDFDET.ID_UM, "
          "ORDFDET.NOTA, ORDFDET.SCONTO, ORDFDET.SCONTOCAL, ORDFDET.LISTINO, ORDFDET.IMPONIBILE, ORDFDET.STOP_ORDINE, "
          "ORDFDET.ID_IVA, RL.RL From ORDFDET Left Join RL On ORDFDET.ID_AAA = RL.ID_RL Where ORDFDET.ID_ORD = :ID "
          "Order By ORDFDET.ID_ORDFDET",
          ID_ORD, out);
    out += std::string("</ORDINE_FORNITORE>") + CRLF;
    return out;
}

// ---- pasting into a sales document

TDestinazioneIncolla DestinazioneIncolla(zel::db::Transaction& tr, int ID_NOMEDOC, int ID_CLI) {
    // Gathers what depends on the target document and its customer; a record that is not found
    // leaves the defaults in place. RigheDocumentoDaAppunti also uses CS and OrdMassimo, which are
    // not set here.
    TDestinazioneIncolla d;
    {
        zel::db::Statement s(tr, "Select ID_M, ID_M2 From NOMEDOC Where ID_NOMEDOC = :N");
        s.Set("N", ID_NOMEDOC);
        if (s.Next()) {
            d.ID_M = s.IsNull(0) ? 0 : s.GetInt(0);
            d.ID_M2 = s.IsNull(1) ? 0 : s.GetInt(1);
        }
    }
    {
        zel::db::Statement s(tr, "Select ID_IVA, ID_LISTINO From CCC Where ID_CLI = :C");
        s.Set("C", ID_CLI);
        if (s.Next()) {
            d.ID_IVA_CLI = s.IsNull(0) ? 0 : s.GetInt(0);
            d.ID_LISTINO = s.IsNull(1) ? 0 : s.GetInt(1);
        }
    }
    // A setting that is blank or does not begin with a number gives the default passed in, so a
    // bad setting does not stop the paste.
    auto app = [&](int id, int def) {
        const std::string v = zel::Trim(LeggiRigaApp(tr, id));
        try {
            return v.empty() ? def : std::stoi(v);
        } catch (const std::exception&) {
            return def;
        }
    };
    d.DecimaliImporti = app(5, 2);
    // Only 0 to 10 decimals are accepted; for example, a setting of 12 falls back to 2.
    if (d.DecimaliImporti < 0 || d.DecimaliImporti > 10) d.DecimaliImporti = 2;
    d.IvaRigheLibere = app(68, 0);
    return d;
}

namespace {

// A row of an order or a receipt priced again for the document's customer.
rDOCDET RigaRiprezzata(const TAmbienteRecord& amb, zel::db::Transaction& tr, const TDestinazioneIncolla& d,
                       int ID_AAA, zel::Currency q, zel::Currency scontocal) {
    rDOCDET r;
    r.Init(0);
    // A row without an item keeps this VAT key, and its price, cost and weight stay at their
    // initial values because the block below is skipped.
    int ivaArticolo = d.IvaRigheLibere;
    std::string scarico;
    zel::Currency acq, imbal, peso, raee;
    if (ID_AAA > 0) {
        const TdbArticolo a(amb, ID_AAA);
        scarico = a.getTipoScarico();
        ivaArticolo = a.ID_IVA();
        r.FCCO = zel::Copy(a.CCO(), 1, 10);
        r.FPERC_PROV = a.GetProv(d.ID_LISTINO);
        r.FPREZZO = a.Listino(d.ID_LISTINO).ToDouble();
        acq = a.ACQ();
        imbal = a.IMBAL();
        peso = a.PESO();
        raee = a.RAEE();
        r.FID_UM = a.ID_UM();
    }
    r.FID_AAA = ID_AAA;
    r.FQUANTITA = q;
    r.FSCONTOCAL = scontocal;
    r.FCS = ID_AAA > 0 ? setCS(d.CS, scarico) : d.CS;
    r.FID_M = d.ID_M;
    r.FID_M2 = d.ID_M2;
    // Must be set before the rate is looked up below, since getALIVA takes the key from the row.
    r.FID_IVA = setIVA(tr, d.ID_IVA_CLI, ivaArticolo);
    r.FFIX = d.ID_LISTINO;
    r.FACQ = ArrotondaImporto(acq.ToDouble(), d.DecimaliImporti).ToDouble();
    r.FPESO = peso;
    r.FRAEE = raee;
    // Products in floating point, rounded only where stated.
    const long double rr = static_cast<long double>(Arrotonda(getALIVA(tr, r.FID_IVA).ToDouble() / 100.0L, 4).ToDouble());
    // The amounts use the rounded price, while FPREZZO keeps the list price as it was read.
    const long double p = ArrotondaImporto(r.FPREZZO, d.DecimaliImporti).ToDouble();
    const long double qq = q.ToDouble(), sc = 1.0L - scontocal.ToDouble() / 100.0L;
    // With price 10, quantity 3, discount 10 and a VAT rate of 22, sc is 0.9 and rr is 0.22: the
    // net amount is 27.00, the gross 32.94 and the unit price with VAT 12.20. The gross is
    // computed from the factors and not from the rounded net, so rounding is not applied twice.
    r.FIMPONIBILE = Arrotonda2(p * qq * sc);
    r.FIMPORTO = Arrotonda2(p * qq * (1.0L + rr) * sc);
    r.FPREZZOIVATO = Arrotonda2(p * (1.0L + rr)).ToDouble();
    // The commission, unlike the gross, starts from the net amount already rounded: 27.00 at 5
    // percent gives 1.35.
    r.FPROV = Arrotonda2(static_cast<long double>(r.FIMPONIBILE.ToDouble()) * r.FPERC_PROV.ToDouble() / 100.0L);
    r.FTOT_PESO = zel::Currency::FromDouble(peso.ToDouble() * q.ToDouble());
    r.FCOLLI = getColli(imbal, q);
    r.FSTOP_ORDINE = 0;
    return r;
}

}  // namespace

TIncollaDocumento RigheDocumentoDaAppunti(const TAmbienteRecord& amb, zel::db::Transaction& tr,
                                          const std::string& testo, const TDestinazioneIncolla& d,
                                          const std::vector<TColonnaAggiuntiva>& agg) {
    TIncollaDocumento esito;
    const TTipoAppunti tipo = TipoAppunti(testo);
    // ord continues from the highest number already in the document and advances only for accepted
    // rows. n counts payload rows, rejected ones included, so an error names the row's place in
    // the copied data.
    int ord = d.OrdMassimo;
    int n = 0;
    // Answers true, and records the error, only for a positive key not found in AAA. Keys below 1
    // mean a row without an item and pass.
    auto manca = [&](int ID_AAA) {
        if (ID_AAA < 1 || ArticoloEsiste(tr, ID_AAA)) return false;
        esito.Errori.push_back("Riga " + std::to_string(n) + ": l'articolo " + std::to_string(ID_AAA) +
                               " non esiste in questa azienda");
        return true;
    };
    // Both keys are cleared so the row no longer points at its source. With OrdMassimo at 5, the
    // first accepted row gets 6.
    auto aggiungi = [&](rDOCDET r, std::map<std::string, std::string> extra = {}) {
        r.FID_DOCDET = 0;
        r.FID_DOC = 0;
        r.FORD = ++ord;
        esito.Righe.push_back({std::move(r), std::move(extra)});
    };
    if (tipo == TTipoAppunti::Documento) {
        for (const TRigaAppunti& riga : RigheAppunti(testo, "DOCDET")) {
            ++n;
            rDOCDET r;
            r.Init(0);
            // Values are matched by position, using the array's names and not the tags. A payload
            // row shorter than the list leaves the remaining fields as Init set them.
            for (std::size_t i = 0; i < kColonneDOCDET && i < riga.Valori.size(); ++i)
                ImpostaPerNome(r, ColonneDOCDET[i], riga, i);
            // The company's own columns by name: one this company lacks leaves the row out.
            std::map<std::string, std::string> extra;
            std::string mancante;
            for (std::size_t i = kColonneDOCDET; i < riga.Valori.size(); ++i) {
                // Colonne wrote the tag in lower case, so it is raised to capitals to compare with
                // the catalogue's names.
                const std::string nome = zel::UpperCase(zel::Trim(riga.Nomi[i]));
                bool trovata = false;
                for (const TColonnaAggiuntiva& c : agg) trovata = trovata || c.Nome == nome;
                if (!trovata) {
                    // The first unknown column is enough to reject the whole row. The loop stops
                    // there, so each rejected row gives one error.
                    mancante = nome;
                    break;
                }
                extra[nome] = riga.Valori[i];
            }
            if (!mancante.empty()) {
                esito.Errori.push_back("Riga " + std::to_string(n) + ": la colonna " + mancante +
                                       " dei dati aggiuntivi non esiste in questa azienda");
                continue;
            }
            if (manca(r.FID_AAA)) continue;
            // A row that had no extra data gets none.
            bool valori = false;
            for (const auto& [nome, v] : extra) valori = valori || !v.empty();
            if (!valori) extra.clear();
            // These three fields do not follow the source row. Its prices, VAT and amounts are
            // kept as copied, unlike the order and receipt branches, which compute them again.
            r.FCS = d.CS;
            r.FID_FATT = 0;
            r.FQLORDA = zel::Currency();
            aggiungi(std::move(r), std::move(extra));
        }
    } else if (tipo == TTipoAppunti::OrdineFornitore) {
        for (const TRigaAppunti& riga : RigheAppunti(testo, "ORDFDET")) {
            ++n;
            const int a = riga.Intero(2).value_or(0);
            if (manca(a)) continue;
            // A free-text row of an order points at its text with a negative key.
            rDOCDET r = RigaRiprezzata(amb, tr, d, a > 0 ? a : -1, riga.Importo(5), riga.Importo(14));
            // For a row without an item, manca lets the key through and the text joined from RL
            // becomes the memo.
            if (a <= 0) r.FMEMO = riga.Testo(19);
            r.FID_LOTTO = riga.Intero(4).value_or(0);
            r.FCP = static_cast<std::int16_t>(riga.Intero(9).value_or(0));
            r.FSCONTO = zel::Copy(riga.Testo(13), 1, 8);
            // Replaces the unit that RigaRiprezzata took from the item with the one on the order
            // row, so this must follow that call.
            r.FID_UM = riga.Intero(11).value_or(0);
            if (auto data = riga.Data(7)) r.FDATA = *data;
            aggiungi(std::move(r));
        }
    } else if (tipo == TTipoAppunti::Carico) {
        for (const TRigaAppunti& riga : RigheAppunti(testo, "CARICO_DET")) {
            ++n;
            const int a = riga.Intero(3).value_or(0);
            // A receipt row without an item is skipped with no error, yet n has already counted
            // it, so later messages keep the right row number.
            if (a < 1 || manca(a)) continue;
            // The receipt's own price is not read: the price comes from the customer's list. Zero
            // is passed as the discount, so the amounts are computed in full, while the discount
            // text is copied below.
            rDOCDET r = RigaRiprezzata(amb, tr, d, a, riga.Importo(5), zel::Currency());
            r.FID_LOTTO = riga.Intero(4).value_or(0);
            r.FCP = static_cast<std::int16_t>(riga.Intero(10).value_or(0));
            r.FSCONTO = zel::Copy(zel::Trim(riga.Testo(12)), 1, 8);
            aggiungi(std::move(r));
        }
    }
    return esito;
}

}  // namespace zelvora
