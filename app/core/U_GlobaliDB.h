#pragma once
// TVariabiliDB: the settings that belong to a company database rather than to a
// workstation. They live in the key-value table APP (one row per setting number,
// the value as text in VARIE) and in row 1 of the table ZELVORA. CaricaValori
// loads them after every connection of the main connection; the setters write
// through to the database at once.
//
// A setting whose row holds no number takes its default, and most defaults are
// written back so that the next load finds a valid row. Rows are never created
// here: a missing row reads as empty text and a write to it changes nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/core/U_ObjComuni.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

// Integer rows of APP loaded by CaricaValori: number, property, default, whether
// the default is written back, setter kind, failure text.
// Setter kinds: C compares with the kept value, writes, then keeps; K keeps before
// writing; A always writes, then keeps.
#define ZEL_APP_INTERI(X)                                                                            \
    X(4, QuantitaDefault, 1, true, C, "\"QuantitaDefault\" !")                                       \
    X(5, Decimali, 2, true, C, "\"Decimali\" !")                                                     \
    X(6, DecimaliQuantita, 1, true, C, "\"DecimaliQuantita\" !")                                     \
    X(44, _Nporta, 0, true, C, "\"Nporta\" !")                                                       \
    X(45, _NEcr, -1, true, C, "\"NEcr\" !")                                                          \
    X(46, _Velocita, 3, true, C, "\"Velocita\" !")                                                   \
    X(61, ContSemp, 0, true, C, "\"ContSemp\" !")                                                    \
    X(0, DocumentoDefault, 1, true, C, "\"DocumentoDefault\" !")                                     \
    X(2, ListinoDefault, 1, true, C, "\"ListinoDefault\" !")                                         \
    X(51, IvaDefault, 7, true, C, "\"IvaDefault\" !")                                                \
    X(66, ScontoZel2, 0, true, C, "\"ScontoZel2\" !")                                                \
    X(67, RLum, 0, true, C, "\"Um default righe libere\" !")                                         \
    X(68, RLiva, 0, true, C, "\"Iva default per le righe libere\" !")                                \
    X(69, RLq, 0, true, C, "\"Quantita Default righe libere\" !")                                    \
    X(70, LottoVendita, 0, true, C, "\"LottoVendita\" !")                                            \
    X(71, Produzione_Lotto, 1, true, C, "\"Produzione_Lotto\" !")                                    \
    X(72, Produzione_Data, 1, true, C, "\"Produzione_Data\" !")                                      \
    X(73, Produzione_Altro, 1, true, C, "\"Produzione_Altro\" !")                                    \
    X(74, Produzione_NSerie, 1, true, C, "\"Produzione_NSerie\" !")                                  \
    X(75, InserimentoVarianti, 0, true, C, "\"InserimentoVarianti\" !")                              \
    X(101, Produzione_ScaricaLotti, 0, true, C, "\"Produzione_ScaricaLotti\" !")                     \
    X(100, Produzione_AllarmeLottoScarico, 0, true, C, "\"Produzione_AllarmeLottoScarico\" !")       \
    X(77, ListinoFornitore, 0, true, C, "\"Listino Fornitore\" !")                                   \
    X(78, SchedaTrasporto, 0, true, C, "il valore SchedaDiTrasporto")                                \
    X(105, FatturaConScontrino, 0, true, C, "il valore FatturaConScontrino")                         \
    X(80, nOrdCli, 0, true, C, "\"nOrdCli\" !")                                                      \
    X(83, NASCONDI_ZERI, 1, true, C, "NASCONDI_ZERI !")                                              \
    X(60, Pagamento_NC, 0, false, K, "Causale pagamento nota accredito")                             \
    X(59, Incasso_NC, 0, false, K, "Causale incasso nota accredito")                                 \
    X(97, SALVA_EMAIL, 0, false, C, "il valore  ESALVA_MAIL")                                        \
    X(98, Prezzo_RL, 0, false, C, "\"Prezzo riga libera\" !")                                        \
    X(102, CausRegCassa, 0, true, C, "\"CausRegCassa\"")                                             \
    X(103, ShoppingPlus, 0, true, A, "\"ShoppingPlus\" !")                                           \
    X(104, Num_fitofarmaci, 0, true, K, "Serie numerica per fitofarmaci")

// Text rows of APP: number, property, search table code (0: no search column),
// search field, failure text.
#define ZEL_APP_TESTI(X)                                              \
    X(81, DataScad, 0, "", "\"DataScad\" !")                          \
    X(31, CCC_CHAR1, 2, "CHAR1", "\"CCC_CHAR1\"")                     \
    X(32, CCC_CHAR2, 2, "CHAR2", "\"CCC_CHAR2\" !")                   \
    X(33, CCC_CHAR3, 2, "CHAR3", "\"CCC_CHAR3\" !")                   \
    X(36, CCC_LOGIC1, 0, "", "\"CCC_LOGIC1\" !")                      \
    X(37, CCC_LOGIC2, 0, "", "\"CCC_LOGIC2\" !")                      \
    X(34, CCC_DATA1, 0, "", "\"CCC_DATA1\" !")                        \
    X(35, CCC_DATA2, 0, "", "\"CCC_DATA2\" !")                        \
    X(39, CCC_MEM1, 0, "", "\"CCC_MEM1\" !")                          \
    X(40, CCC_MEM2, 0, "", "\"CCC_MEM2\" !")                          \
    X(38, CCC_NUMERIC1, 2, "NUMERIC1", "\"CCC_NUMERIC1\" !")          \
    X(23, AAA_LOGIC1, 0, "", "\"AAA_LOGIC1\"")                        \
    X(24, AAA_LOGIC2, 0, "", "\"AAA_LOGIC2\"")                        \
    X(29, AAA_DATA1, 0, "", "\"AAA_DATA1\"")                          \
    X(30, AAA_DATA2, 0, "", "\"AAA_DATA2\"")                          \
    X(26, AAA_CHAR2, 1, "CHAR2", "\"AAA_CHAR2\"")                     \
    X(25, AAA_CHAR1, 1, "CHAR1", "\"AAA_CHAR1\"")                     \
    X(27, AAA_CHAR3, 1, "CHAR3", "\"AAA_CHAR3\"")                     \
    X(28, AAA_NUMERIC, 1, "NUMERIC1", "\"AAA_NUMERIC\"")              \
    X(90, FORN_CHAR1, 0, "", "il valore CHAR1 del Fornitore")         \
    X(91, FORN_CHAR2, 0, "", "il valore CHAR2 del Fornitore")         \
    X(92, FORN_CHAR3, 0, "", "il valore CAHR3 del Fornitore")         \
    X(93, FORN_DATA1, 0, "", "il valore DATA1 del Fornitore")         \
    X(94, FORN_DATA2, 0, "", "il valore DATA2 del Fornitore")         \
    X(95, FORN_NUMERIC1, 0, "", "il valore del Numeric1 del fornitore")

// Columns of ZELVORA row 1 with a setter: column, property, type (I integer,
// S text, C currency), failure text after "ERRORE IN SET ".
#define ZEL_ZELVORA(X)                                                              \
    X(MAX_RECORD, Max_Record_ricerca, I, "MAX_RECORD")                              \
    X(ORDINAMENTO_COLONNE_RICERCA, Attiva_Ordinamento_colonne_ricerca, I,           \
      "ORDINAMENTO_COLONNE_RICERCA")                                                \
    X(SCHEDA_PA, Scheda_PA, I, "SCHEDA_PA")                                         \
    X(CONS_RESP_NOME, CONS_RESP_NOME, S, "CONS_RESP_NOME")                          \
    X(CONS_RESP_COGNOME, CONS_RESP_COGNOME, S, "CONS_RESP_COGNOME")                 \
    X(CONS_RESP_CFISC, CONS_RESP_CFISC, S, "CONS_RESP_CFISC")                       \
    X(CONS_DEST_NOME, CONS_DEST_NOME, S, "CONS_DEST_NOME")                          \
    X(CONS_DEST_COGNOME, CONS_DEST_COGNOME, S, "CONS_DEST_COGNOME")                 \
    X(CONS_DEST_CFISC, CONS_DEST_CFISC, S, "CONS_DEST_CFISC")                       \
    X(ID_SMARTCARD, ID_SMARTCARD, I, "ID_SMARTCARD")                                \
    X(CASSA_RIGHE, CASSA_RIGHE, I, "FCASSA_RIGHE")                                  \
    X(CASSA_COLONNE, CASSA_COLONNE, I, "CASSA_COLONNE")                             \
    X(BOLLO, BOLLO, C, "FBOLLO")                                                    \
    X(BOLLO_SOGLIA, BOLLO_SOGLIA, C, "FBOLLO_SOGLIA")                               \
    X(BOLLO_ID_IVA, BOLLO_ID_IVA, I, "FBOLLO_ID_IVA")                               \
    X(BOLLO_CCO, BOLLO_CCO, S, "FBOLLO_CCO")                                        \
    X(BOLLO_DES, BOLLO_DES, S, "FBOLLO_DES")                                        \
    X(FE_CAUSALE, Fe_Causale, S, "Fe_Causale")                                      \
    X(FE_CODN, Fe_Codn, I, "Fe_Codn")                                               \
    X(FE_CODA, Fe_Coda, I, "Fe_CodA")

class TVariabiliDB {
public:
    struct TipiZelvora {
        using I = int;
        using S = std::string;
        using C = zel::Currency;
    };

    // `amb` needs the main connection, the settings and the warning box.
    explicit TVariabiliDB(const TAmbienteDati& amb);

    // Loads everything; run after every connection of the main connection.
    void CaricaValori();

    // The fiscal-year window is known: date checks compare with the two dates.
    bool LimitaDate = false;
    // Asked by the load when the fiscal-year start cannot be read (a new company):
    // the start the user sets, which the load stores with the end that follows from
    // it, or nothing (the load's warning follows). Empty: the warning only.
    std::function<std::optional<zel::TDateTime>()> ChiediInizioEsercizio;

#define ZEL_VDB_INT(id, nome, def, scrivi, codice, testo) \
    int nome() const { return nome##_; }                   \
    void Set##nome(int v);
    ZEL_APP_INTERI(ZEL_VDB_INT)
#undef ZEL_VDB_INT
#define ZEL_VDB_TXT(id, nome, tab, campo, testo)       \
    const std::string& nome() const { return nome##_; } \
    void Set##nome(const std::string& v);
    ZEL_APP_TESTI(ZEL_VDB_TXT)
#undef ZEL_VDB_TXT
#define ZEL_VDB_ZEL(col, nome, T, testo)                     \
    const TipiZelvora::T& nome() const { return nome##_; } \
    void Set##nome(const TipiZelvora::T& v);
    ZEL_ZELVORA(ZEL_VDB_ZEL)
#undef ZEL_VDB_ZEL
    const std::string& Firma_Email_Zel() const { return firmaEmail_; }

    int VersioneDB() const { return versioneDB_; }
    zel::TDateTime InizioEsercizio() const { return inizio_; }
    void SetInizioEsercizio(zel::TDateTime d);
    zel::TDateTime FineEsercizio() const { return fine_; }
    void SetFineEsercizio(zel::TDateTime d);

    // ---- read on every access
    int StampaLogo();
    void SetStampaLogo(int v);
    int CausaleRiba();
    void SetCausaleRiba(int v);
    // Raise when the row holds no integer.
    int DocumentiAnnoPecedente();
    void SetDocumentiAnnoPecedente(int v);
    int NProduzione();
    void SetNProduzione(int v);
    int StampaSfondo();
    void SetStampaSfondo(int v);
    int IVA_PER_CASSA();
    void SetIVA_PER_CASSA(int v);
    int CCC_NPROT();
    void SetCCC_NPROT(int v);
    int DOC_FOR();
    void SetDOC_FOR(int v);

    // The last progressive number of e-invoice files, shared by the company's
    // current database and the year before: the larger of the two.
    int Progressivo_pa();
    // Writes it in the open database; the other database of the pair only ever
    // moves forward to it.
    void SetProgressivo_pa(int v);
    // Only the other database of the pair, moved forward to v (never back): after
    // a number was taken in the open one.
    void AllineaProgressivo_pa(int v);

    bool Fitofarmaci();
    bool CampagnaAttiva();
    std::string CampagnaNome();

    // ---- internal operations, public for the other settings objects
    std::string LeggiApp(int id);
    void ScriviApp(int id, const std::string& valore);

private:
    enum class Setter { C, K, A };
    void ScriviIntero(int id, int& campo, int v, Setter codice, const char* testo);
    void ScriviTesto(int id, std::string& campo, const std::string& v, int tabella, const char* campo_ricerca,
                     const char* testo);
    int LeggiIntero(int id, int def, bool scrivi);
    void ScriviZelvora(const char* colonna, const zel::db::Value& v, const char* testo);
    void AvvisaSalvataggio(const char* testo, const std::exception& e);
    int LeggiProgressivo(TSQLQuery& q);

    TAmbienteDati amb_;
    TMyQ q_;
    int versioneDB_ = 0;
    int stampaLogo_ = 1;
    int ccc_nprot_ = 1;
    zel::TDateTime inizio_{}, fine_{};
    std::string firmaEmail_;
#define ZEL_VDB_INT(id, nome, def, scrivi, codice, testo) int nome##_ = def;
    ZEL_APP_INTERI(ZEL_VDB_INT)
#undef ZEL_VDB_INT
#define ZEL_VDB_TXT(id, nome, tab, campo, testo) std::string nome##_;
    ZEL_APP_TESTI(ZEL_VDB_TXT)
#undef ZEL_VDB_TXT
#define ZEL_VDB_ZEL(col, nome, T, testo) TipiZelvora::T nome##_{};
    ZEL_ZELVORA(ZEL_VDB_ZEL)
#undef ZEL_VDB_ZEL
};

}  // namespace zelvora
