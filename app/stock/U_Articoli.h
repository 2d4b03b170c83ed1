#pragma once
// Item rules: automatic barcodes, picture names, duplicate warnings on the codes,
// the item defaults with write-through setters, soft deletion, and the item
// editor's model (a new item with its provisional number; the save that takes
// the final number, the key and the automatic barcode in one transaction).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/U_ZelFunctionChiavi.h"
#include "app/records/recAAA.h"
#include "app/stock/U_VariantiArticolo.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

// The 12-character base of an automatic barcode: prefix, a run of '0' filling up
// to 12, the item key (no run when prefix and key are 12 or longer).
std::string BaseCodiceAutomatico(std::string_view prefisso, int ID_AAA);
// The automatic EAN-13 of an item: the base completed by CalcolaEan13.
std::string CodiceAutomatico(std::string_view prefisso, int ID_AAA);
// Every item's CODN (deleted items too) replaced by its automatic EAN-13.
void CreaEan13Articoli(zel::db::Transaction& tr, std::string_view prefisso);
// Every CODN of 12 characters (blanks trimmed) completed with its check digit; a
// code that is not all digits throws, naming it.
void CompletaEan13Articoli(zel::db::Transaction& tr);
// A 13-digit code whose check digit is right.
bool Ean13Valido(std::string_view codice);

// The barcode button of CODN: a valid EAN-13 already typed stays as it is (a code
// starting with "0" is never turned into one starting with "8"); other text, or
// the automatic base when empty, goes through CalcolaEan13 with its question;
// weighed and priced codes (TCOD 1, 2) keep the first 7 characters.
std::string CodiceDaPulsante(std::string_view testo, int TCOD, std::string_view prefisso, int ID_AAA,
                             const std::function<bool(const std::string&, const std::string&)>& chiedi);

// Picture file of slot 1..3: "A" + slot + key padded to 6 digits + extension.
std::string NomeImmagineArticolo(int slot, int ID_AAA, std::string_view estensione);
// The extensions tried in order when a picture is looked for.
const std::vector<std::string>& EstensioniImmagine();
// The first existing picture file of the slot in `cartella`, "" when none.
std::string CercaImmagineArticolo(const std::string& cartella, int slot, int ID_AAA);

// Duplicate warnings (the value is kept): the text to show, or nothing. Deleted
// items never count.
std::optional<std::string> AvvisoDuplicatoCODA(zel::db::Transaction& tr, std::string_view CODA, int ID_AAA);
std::optional<std::string> AvvisoDuplicatoCODN(zel::db::Transaction& tr, std::string_view CODN, int ID_AAA);

// The code a chosen item shows: CODA, else CODN, else its description, trimmed;
// "" when the item is missing.
std::string CodiceMostrato(zel::db::Transaction& tr, int ID_AAA);
// The live item whose CODA or CODN is `codice` (in upper case), the lowest key
// when several; 0 when none.
int ArticoloCodiceDigitato(zel::db::Transaction& tr, const std::string& codice);

// Languages (LING) in key order: the position is the ID_LING descriptions use.
struct TLingua {
    int ID_LING = 0;
    std::string LINGUA;
};
std::vector<TLingua> Lingue(zel::db::Transaction& tr);

// The description of an item in one language (AAA_DES, one row per language).
struct TDescrizioneLingua {
    int ID_AAA_DES = 0;  // 0: no row yet
    std::string DES, ESTESA, ESTESA_HTML;
};
TDescrizioneLingua LeggiDescrizione(zel::db::Transaction& tr, int ID_AAA, int ID_LING);
// Updates the language's row, or creates it (key from ID_AAA_DES) when missing.
void ScriviDescrizione(zel::db::Transaction& tr, int ID_AAA, int ID_LING, TDescrizioneLingua& d);

// Soft deletion: D = 1, the row and its children stay.
void CancellaArticolo(zel::db::Transaction& tr, int ID_AAA);

// The row of item defaults, read once; each setter writes its one column only
// when the value differs from the one read (an equal value issues no UPDATE).
// Returns whether it wrote.
class TDefaultArticoli {
public:
    explicit TDefaultArticoli(zel::db::Transaction& tr);
    int RIC_SCO() const { return ric_sco_; }
    int ID_IVA() const { return id_iva_; }
    int ID_UM() const { return id_um_; }
    int ID_CAT() const { return id_cat_; }
    int ID_VAL() const { return id_val_; }
    int ID_M() const { return id_m_; }
    int CODICE_AUTOMATICO() const { return automatico_; }
    const std::string& PREFISSO_EAN() const { return prefisso_; }

    bool SetRIC_SCO(zel::db::Transaction& tr, int v) { return Scrivi(tr, "RIC_SCO", ric_sco_, v); }
    bool SetID_IVA(zel::db::Transaction& tr, int v) { return Scrivi(tr, "ID_IVA", id_iva_, v); }
    bool SetID_UM(zel::db::Transaction& tr, int v) { return Scrivi(tr, "ID_UM", id_um_, v); }
    bool SetID_VAL(zel::db::Transaction& tr, int v) { return Scrivi(tr, "ID_VAL", id_val_, v); }
    bool SetID_M(zel::db::Transaction& tr, int v) { return Scrivi(tr, "ID_M", id_m_, v); }
    bool SetCODICE_AUTOMATICO(zel::db::Transaction& tr, int v) { return Scrivi(tr, "CODICE_AUTOMATICO", automatico_, v); }
    bool SetPREFISSO_EAN(zel::db::Transaction& tr, const std::string& v);

private:
    bool Scrivi(zel::db::Transaction& tr, const char* colonna, int& campo, int v);
    int ric_sco_ = 0, id_iva_ = 0, id_um_ = 0, id_cat_ = 0, id_val_ = 0, id_m_ = 0, automatico_ = 0;
    std::string prefisso_;
};

// The item editor's model over one item record.
class TEditorArticolo {
public:
    explicit TEditorArticolo(const TAmbienteRecord& amb, TGeneratori generatori = {});

    // A new item from the defaults; N shows the counter without consuming it.
    void Nuovo();
    void Carica(int ID_AAA);
    rAAA& Articolo() { return art_; }
    bool IsNuovo() const { return nuovo_; }
    bool Cancellato() const { return art_.D() == 1; }

    // Warnings to show while typing the codes (empty when none).
    std::optional<std::string> CambioCODA(const std::string& CODA);
    std::optional<std::string> CambioCODN(const std::string& CODN);

    // The item's children as read with it, with the changes made in the editor.
    std::vector<TVariante>& Varianti() { return varianti_; }
    // Adds a child to the list (written by the save); the error text, "" when added.
    std::string AggiungiVariante(TVariante v);

    // Saves in one transaction: a new item takes its key (G_AAA, then the key
    // procedure), the automatic barcode when the defaults ask for it, and its final
    // number from the counter; the children follow (a parent with live children
    // gets ID_PADRE 0), then `altro` writes what the window keeps beside the item
    // (extra fields). Returns the key, or -1 after the failure was shown.
    int Salva(const std::function<void(zel::db::Transaction&, int ID_AAA)>& altro = {});
    // Soft delete of the item shown.
    void Cancella();

private:
    const TAmbienteRecord& amb_;
    TGeneratori gen_;
    rAAA art_;
    std::vector<TVariante> varianti_;
    bool nuovo_ = false;
};

}  // namespace zelvora
