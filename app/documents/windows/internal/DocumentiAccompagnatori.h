#pragma once
// What the parts of the document editor (U_DocumentiAccompagnatori*.cpp) share:
// how it formats numbers, the grids' columns, the transport sheet's boxes.
#include <string>
#include <vector>

#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "platform/core/Format.h"

namespace zelvora::accompagnatori {

inline std::string Euro(zel::Currency c) { return zel::FormatCurr("#,##0.00", c); }
// A price or an amount as the user may type it back (up to four decimals).
inline std::string Prezzo(zel::Currency c) { return zel::FormatCurr("#,##0.00##", c); }
inline std::string Quantita(zel::Currency c) { return zel::FormatCurr("0.###", c); }
inline std::string Cifra(zel::Currency c) { return c.IsZero() ? "" : zel::FormatCurr("#,##0.00##", c); }

inline const char* const kAgg = "DOCDET_AGG";

// The head's keys and the entry line's, as the searches and the lists write them.
inline const char* const kChiavi[] = {"ID_CLI", "ID_AAA", "ID_NOMEDOC", "ID_LISTINO", "ID_IVA", "ID_PAG", "ID_CT", "PORTO",
                                      "TRASP", "ID_AGE", "ID_BAN", "ID_SPE", "RIGA_ID_IVA", "SP1_IVA", "SP2_IVA", "SP3_IVA",
                                      "ID_AD1", "ID_AD2", "ID_AD3", "ID_AD4", "ID_RIV", "ID_CASSA", "ID_SPESE_P",
                                      "RIV_ID_IVA", "CASSA_ID_IVA", "SPESE_P_ID_IVA", "ID_PAG30", "ID_CAUS"};

// The extra columns the company added to the rows; none when the table cannot be read.
inline std::vector<TColonnaAggiuntiva> ColonneRighe(const TAmbienteRecord& rec) {
    return ColonneAggiuntiveRighe(rec.Dati);
}

inline zel::db::FieldDefs CampiRighe(const std::vector<TColonnaAggiuntiva>& agg) {
    zel::db::FieldDefs d{{"ORD", zel::db::FieldType::Integer},
                         {"CODA", zel::db::FieldType::String},
                         {"DESCRIZIONE", zel::db::FieldType::String},
                         {"QUANTITA", zel::db::FieldType::Numeric, 0, 4},
                         {"PREZZO", zel::db::FieldType::Numeric, 0, 4},
                         {"SCONTO", zel::db::FieldType::String},
                         {"TOTALE", zel::db::FieldType::Numeric, 0, 4},
                         {"IVA", zel::db::FieldType::String},
                         {"ID_AAA", zel::db::FieldType::Integer},
                         {"ID_LOTTO", zel::db::FieldType::Integer},
                         {"CS", zel::db::FieldType::String},
                         {"LOTTO", zel::db::FieldType::String},
                         {"NSERIE", zel::db::FieldType::String},
                         {"LOTTO_DATA", zel::db::FieldType::Date},
                         {"LOTTO_ALTRO", zel::db::FieldType::String},
                         {"ID_UM", zel::db::FieldType::Integer}};
    // Typed as the card types them: text, read back by the extra-data writer.
    for (const TColonnaAggiuntiva& c : agg) d.push_back({c.Nome, zel::db::FieldType::String});
    return d;
}

inline zel::db::FieldDefs CampiScelte() {
    zel::db::FieldDefs d;
    for (const char* c : kChiavi) d.push_back({c, zel::db::FieldType::Integer});
    return d;
}

// The price a row shows, as the document types its prices.
inline zel::Currency PrezzoRiga(const rDOCDET& r, int IVAINC) {
    return zel::Currency::FromDouble(IVAINC != 0 ? r.PREZZOIVATO() : r.PREZZO());
}

inline int Valore(const zel::db::Field& f) { return f.IsNull() ? 0 : f.AsInteger(); }

// The transport sheet's texts: the box of the same name, the sheet's reader and setter.
struct TCampoScheda {
    const char* nome;
    const std::string& (rSCHEDA_TRASPORTO::*leggi)() const;
    void (rSCHEDA_TRASPORTO::*scrivi)(const std::string&);
};
#define ZEL_CAMPO_SCHEDA(N) TCampoScheda{#N, &rSCHEDA_TRASPORTO::N, &rSCHEDA_TRASPORTO::Set##N}
inline const TCampoScheda kCampiScheda[] = {
    ZEL_CAMPO_SCHEDA(VET_RAG), ZEL_CAMPO_SCHEDA(VET_INDI), ZEL_CAMPO_SCHEDA(VET_TEL), ZEL_CAMPO_SCHEDA(VET_EMAIL),
    ZEL_CAMPO_SCHEDA(VET_PIVA), ZEL_CAMPO_SCHEDA(VET_ALBO), ZEL_CAMPO_SCHEDA(COM_RAG), ZEL_CAMPO_SCHEDA(COM_INDI),
    ZEL_CAMPO_SCHEDA(COM_TEL), ZEL_CAMPO_SCHEDA(COM_EMAIL), ZEL_CAMPO_SCHEDA(COM_PIVA), ZEL_CAMPO_SCHEDA(CAR_RAG),
    ZEL_CAMPO_SCHEDA(CAR_INDI), ZEL_CAMPO_SCHEDA(CAR_TEL), ZEL_CAMPO_SCHEDA(CAR_EMAIL), ZEL_CAMPO_SCHEDA(CAR_PIVA),
    ZEL_CAMPO_SCHEDA(PRO_RAG), ZEL_CAMPO_SCHEDA(PRO_INDI), ZEL_CAMPO_SCHEDA(PRO_TEL), ZEL_CAMPO_SCHEDA(PRO_EMAIL),
    ZEL_CAMPO_SCHEDA(PRO_PIVA), ZEL_CAMPO_SCHEDA(TIPOLOGIA), ZEL_CAMPO_SCHEDA(LUOGO_CARICO), ZEL_CAMPO_SCHEDA(LUOGO_SCARICO),
    ZEL_CAMPO_SCHEDA(LUOGO_COMPILAZIONE), ZEL_CAMPO_SCHEDA(DICHIARAZIONI), ZEL_CAMPO_SCHEDA(OSSERVAZIONI), ZEL_CAMPO_SCHEDA(ISTRUZIONI),
};
#undef ZEL_CAMPO_SCHEDA

// A key typed as a number in a search field: blank is 0; false when it is no whole number.
inline bool ChiaveDigitata(const std::string& t, int& id) {
    const auto n = InteroDigitato(t);
    id = n.value_or(0);
    return n && *n >= 0;
}

}  // namespace zelvora::accompagnatori
