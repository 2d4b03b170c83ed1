#include "app/stock/U_AppuntiMagazzino.h"

#include <cstring>
#include <optional>
#include <vector>

#include "app/core/U_FunzioniDatabase.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/xml/OutsideXml.h"

namespace zelvora {

namespace {


// A character column goes in a CDATA section (a "]]>" inside is split across two);
// numbers with a comma and no grouping, dates as dd/mm/yyyy; null: nothing.
std::string Valore(const zel::db::Statement& st, int i) {
    const zel::db::FieldInfo& f = st.Field(i);
    using T = zel::db::FieldType;
    if (f.type == T::String || f.type == T::Text) {
        const std::string t = st.IsNull(i) ? std::string() : st.GetString(i);
        return "<![CDATA[" + zel::StringReplace(t, "]]>", "]]]]><![CDATA[>", zel::rfReplaceAll) + "]]>";
    }
    if (st.IsNull(i)) return {};
    switch (f.type) {
        case T::Numeric:
            return st.GetCurrency(i).ToFixed(f.scale, ',');
        case T::Double: {
            std::string s = std::to_string(st.GetDouble(i));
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
        const std::string nome = zel::LowerCase(st.Field(i).name);
        out += "<" + nome + ">" + Valore(st, i) + "</" + nome + ">" + CRLF;
    }
}

// The element children of a node.
std::vector<xmlNode*> Figli(xmlNode* n) {
    std::vector<xmlNode*> r;
    for (xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) r.push_back(c);
    return r;
}

xmlNode* Tabella(xmlNode* radice, const char* nome) {
    for (xmlNode* c : Figli(radice))
        if (std::strcmp(reinterpret_cast<const char*>(c->name), nome) == 0) return c;
    return nullptr;
}

std::string Testo(xmlNode* n) {
    xmlChar* t = xmlNodeGetContent(n);
    std::string r = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return r;
}

// A row's values by position, as the payload's readers take them.
struct TRiga {
    std::vector<std::string> v;
    std::string Testo(std::size_t i) const { return i < v.size() ? v[i] : std::string(); }
    std::optional<int> Intero(std::size_t i) const {
        const std::string t = zel::Trim(Testo(i));
        if (t.empty()) return std::nullopt;
        try {
            return std::stoi(t);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    zel::db::Value Chiave(std::size_t i) const {
        auto n = Intero(i);
        return n ? zel::db::Value(*n) : zel::db::Value();
    }
    zel::Currency Importo(std::size_t i) const {
        const std::string t = zel::Trim(Testo(i));
        if (auto c = zel::Currency::TryParse(t, ',')) return *c;
        if (auto c = zel::Currency::TryParse(t)) return *c;
        return {};
    }
};

std::vector<TRiga> Righe(xmlNode* tabella) {
    std::vector<TRiga> r;
    for (xmlNode* row : Figli(tabella)) {
        TRiga riga;
        for (xmlNode* c : Figli(row)) riga.v.push_back(Testo(c));
        r.push_back(std::move(riga));
    }
    return r;
}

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

std::string ElencoColonne() {
    std::string r;
    for (const TColonnaAppunti& c : ColonneAAA) r += (r.empty() ? "" : ", ") + std::string(c.Nome);
    return r;
}

zel::db::Value ValoreDi(const TRiga& r, std::size_t i, char tipo) {
    if (tipo == 't') return r.Testo(i);
    const std::string t = zel::Trim(r.Testo(i));
    if (t.empty()) return {};
    if (tipo == 'i') return r.Chiave(i);
    if (tipo == 'f') return r.Importo(i);
    zel::TDateTime d;
    if (zel::TryStrToDate(t, d)) return d;
    return {};
}

}  // namespace

TTipoAppunti TipoAppunti(const std::string& testo) {
    // The root's opening tag is the second line of the payload.
    const auto a = testo.find("?>");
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

std::string DomandaIncolla(TTipoAppunti tipo) {
    switch (tipo) {
        case TTipoAppunti::Documento: return "Incollare righe documento di vendita?";
        case TTipoAppunti::Carico: return "Incollare righe carico merce?";
        case TTipoAppunti::OrdineFornitore: return "Incollare righe ordine fornitore?";
        default: return {};
    }
}

std::string CopiaArticolo(zel::db::Transaction& tr, int ID_AAA) {
    std::string out = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + CRLF + "<ARTICOLO>" + CRLF;
    out += std::string("<AAA>") + CRLF;
    {
        zel::db::Statement st(tr, "Select " + ElencoColonne() + " From AAA Where ID_AAA = :ID");
        st.Set("ID", ID_AAA);
        if (st.Next()) Colonne(st, out);
    }
    out += std::string(CRLF) + "</AAA>" + CRLF;
    auto righe = [&](const char* tabella, const std::string& sql) {
        out += std::string("<") + tabella + ">" + CRLF;
        zel::db::Statement st(tr, sql);
        st.Set("ID", ID_AAA);
        while (st.Next()) {
            out += std::string("<row>") + CRLF;
            Colonne(st, out);
            out += std::string(CRLF) + "</row>" + CRLF;
        }
        out += std::string("</") + tabella + ">" + CRLF;
    };
    righe("LISTINI_AAA",
          "Select ID_LAAA, ID_LISTINO, LISTINO, ID_AAA, PROVV, CP, SCONTO, QTA From LISTINI_AAA Where ID_AAA = :ID");
    righe("GIACENZA", "Select ID_GIA, ID_AAA, ID_M, UBICAZ, GIACENZA, CP From GIACENZA Where ID_AAA = :ID");
    out += std::string("</ARTICOLO>") + CRLF;
    return out;
}

int IncollaArticolo(zel::db::Transaction& tr, const TGeneratori& gen, const std::string& testo) {
    if (TipoAppunti(testo) != TTipoAppunti::Articolo) return 0;
    const zel::xml::XmlDocument doc = zel::xml::ParseOutsideXml(testo, "appunti.xml");
    xmlNode* radice = xmlDocGetRootElement(doc.get());
    TRiga art;
    for (xmlNode* c : Figli(Tabella(radice, "AAA"))) art.v.push_back(Testo(c));
    if (art.v.empty()) return 0;
    int chiave = gen.Connessione ? newID_AAA(gen, tr) : 0;
    if (chiave < 1) chiave = Pk(tr, "ID_AAA");
    // A new item: its own key and number, nothing in stock or on order, no costs.
    const int numero = ProssimoNumeratore(tr, "AAA");
    zel::db::Params p;
    std::string nomi, valori;
    for (std::size_t i = 0; i < std::size(ColonneAAA); ++i) {
        const std::string nome = ColonneAAA[i].Nome;
        nomi += (nomi.empty() ? "" : ", ") + nome;
        valori += (valori.empty() ? ":" : ", :") + nome;
        zel::db::Value v = ValoreDi(art, i, ColonneAAA[i].Tipo);
        if (nome == "ID_AAA") v = chiave;
        if (nome == "N") v = numero;
        if (nome == "CASSA" || nome == "ECOM") v = 1;
        for (const char* zero : {"GIACENZA", "ORD_CLI", "ORD_FOR", "LIFO", "FIFO", "CMEDIO"})
            if (nome == zero) v = zel::Currency{};
        p.emplace_back(nome, std::move(v));
    }
    tr.Execute("Insert Into AAA (" + nomi + ") Values (" + valori + ")", p);
    for (const TRiga& r : Righe(Tabella(radice, "LISTINI_AAA")))
        tr.Execute("Insert Into LISTINI_AAA (ID_LAAA, ID_LISTINO, LISTINO, ID_AAA, PROVV, CP, SCONTO, QTA) "
                   "Values (:K, :L, :P, :A, :PROVV, :CP, :S, :Q)",
                   {{"K", Pk(tr, "ID_LISTINI_AAA")}, {"L", r.Chiave(1)}, {"P", r.Importo(2)}, {"A", chiave},
                    {"PROVV", r.Importo(4)}, {"CP", r.Chiave(5)}, {"S", r.Testo(6)}, {"Q", r.Importo(7)}});
    // One stock row per item and warehouse: the one the new item may already have
    // (its default warehouse) only takes the location.
    for (const TRiga& r : Righe(Tabella(radice, "GIACENZA"))) {
        zel::db::Statement c(tr, "Select ID_GIA From GIACENZA Where ID_AAA = :A And ID_M Is Not Distinct From :M");
        c.Set("A", chiave).Set("M", r.Chiave(2));
        if (c.Next()) {
            const int gia = c.GetInt(0);
            c.CloseCursor();
            tr.Execute("Update GIACENZA Set UBICAZ = :U Where ID_GIA = :K", {{"U", r.Testo(3)}, {"K", gia}});
            continue;
        }
        c.CloseCursor();
        tr.Execute("Insert Into GIACENZA (ID_GIA, ID_AAA, ID_M, UBICAZ, GIACENZA, CP) Values (:K, :A, :M, :U, 0, :CP)",
                   {{"K", Pk(tr, "ID_GIACENZA")}, {"A", chiave}, {"M", r.Chiave(2)}, {"U", r.Testo(3)},
                    {"CP", r.Chiave(5)}});
    }
    return chiave;
}

std::string CopiaCarico(zel::db::Transaction& tr, int ID_CARICO) {
    std::string out = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + CRLF + "<CARICO_MERCE>" + CRLF;
    out += std::string("<CARICO>") + CRLF;
    {
        zel::db::Statement st(tr, "Select * From QCARICO Where ID_CARICO = :ID");
        st.Set("ID", ID_CARICO);
        if (st.Next()) Colonne(st, out);
    }
    out += std::string(CRLF) + "</CARICO>" + CRLF + "<CARICO_DET>" + CRLF;
    zel::db::Statement st(tr,
                          "Select ID_CARICO_DET, ID_CARICO, ID_DOCDET, ID_AAA, ID_LOTTO, QUAN, PREZZO, ID_M, CS, "
                          "CONTROLLO, CP, LISTINO, SCONTO, ID_ORDFDET, ID_PRO_CA, ID_PRO_SCA From CARICO_DET "
                          "Where ID_CARICO = :ID Order By ID_CARICO_DET");
    st.Set("ID", ID_CARICO);
    while (st.Next()) {
        out += std::string("<row>") + CRLF;
        Colonne(st, out);
        out += std::string(CRLF) + "</row>" + CRLF;
    }
    out += std::string("</CARICO_DET>") + CRLF + "</CARICO_MERCE>" + CRLF;
    return out;
}

std::vector<TRigaCarico> RigheDaAppunti(zel::db::Transaction& tr, const std::string& testo) {
    std::vector<TRigaCarico> righe;
    const TTipoAppunti tipo = TipoAppunti(testo);
    if (tipo != TTipoAppunti::Carico && tipo != TTipoAppunti::Documento && tipo != TTipoAppunti::OrdineFornitore)
        return righe;
    const zel::xml::XmlDocument doc = zel::xml::ParseOutsideXml(testo, "appunti.xml");
    xmlNode* radice = xmlDocGetRootElement(doc.get());
    auto magazzino = [&](int ID_AAA) {
        zel::db::Statement st(tr, "Select ID_M From AAA Where ID_AAA = :A");
        st.Set("A", ID_AAA);
        return st.Next() && !st.IsNull(0) ? st.GetInt(0) : 0;
    };
    auto aggiungi = [&](int a, zel::Currency q, zel::Currency p, int m) -> TRigaCarico& {
        TRigaCarico r;
        r.ID_AAA = a;
        r.QUAN = q;
        r.PREZZO = p;
        r.ID_M = m;
        righe.push_back(r);
        return righe.back();
    };
    if (tipo == TTipoAppunti::Carico) {
        // The links of the copied row to a document line, a supplier-order line or
        // a production row stay with the original: the pasted row is a plain one.
        for (const TRiga& r : Righe(Tabella(radice, "CARICO_DET"))) {
            const int a = r.Intero(3).value_or(0);
            if (a <= 0) continue;
            TRigaCarico& n = aggiungi(a, r.Importo(5), r.Importo(6), r.Intero(7).value_or(0));
            n.CONTROLLO = r.Intero(9).value_or(0);
            n.ID_LOTTO = r.Intero(4).value_or(0);
            n.LISTINO = r.Importo(11);
            n.SCONTO = zel::Trim(r.Testo(12));
        }
    } else if (tipo == TTipoAppunti::OrdineFornitore) {
        for (const TRiga& r : Righe(Tabella(radice, "ORDFDET"))) {
            const int a = r.Intero(2).value_or(0);
            if (a > 0) aggiungi(a, r.Importo(5), r.Importo(6), magazzino(a));
        }
    } else {
        for (const TRiga& r : Righe(Tabella(radice, "DOCDET"))) {
            const int a = r.Intero(2).value_or(0);
            if (a > 0) aggiungi(a, r.Importo(17), r.Importo(10), r.Intero(4).value_or(0));
        }
    }
    return righe;
}

}  // namespace zelvora
