#pragma once
// TPnVeloce: the quick entry of a purchase invoice ("Inserimento rapido") as cost
// lines (account, VAT rate, taxable amount, tax, non-deductible tax, gross amount,
// accrual period). A causal's template gives the supplier's side, the VAT account
// and the cost lines; "Ok" writes the supplier line, the cost lines, the VAT
// lines and the VAT register lines into the journal-entry editor's entry and has
// it regenerate the due dates; the editor then saves the entry as usual.
#include <string>
#include <vector>

#include "app/journal/U_PrimaNota.h"
#include "app/records/U_RegolePagamentiIva.h"

namespace zelvora {

struct TTestaVeloce {
    int ID_CAUS = 0, ID_FOR = 0, NPROT = 0, ID_REG = 0, ID_PAG = 0;
    std::string FORNITORE, CAUSALE, Registro_Iva, NDOCALFA;
    TDataNull DATDOC;
};

struct TRigaVeloce {
    std::string CCO, CCO_DES, DA;
    int ID_IVA = 0;
    zel::Currency IMPONIBILE, IMPOSTA, IVA, IMPOSTA_IND, IVA_IND, IMPORTO;
    TDataNull DAL, AL;
};

struct TIvaVeloce {
    int ID_IVA = 0;
    zel::Currency IMPONIBILE, IMPOSTA, IMPORTO, IMPOSTA_IND;
};

enum class TCampoVeloce { Imponibile, Iva, Importo, Imposta };

class TPnVeloce {
public:
    TPnVeloce(const TAmbienteRecord& amb, CAvviso avviso);

    TTestaVeloce PN;
    std::vector<TRigaVeloce> PNCONT;
    std::vector<TIvaVeloce> REIV;
    std::vector<TRata> SCADFA;
    std::string CCO_FORN, DA_FORN, CCO_IVA, DA_IVA;

    // A causal: its head and its template's cost lines after those typed so far
    // (the same causal again changes nothing).
    void SetID_CAUS(int idCaus);
    void SetID_FOR(int idFor);
    void SetDATDOC(TDataNull d);
    void SetID_PAG(int idPag);

    TRigaVeloce& AggiungiRiga();
    void EliminaRiga(int riga);
    void SetCCO(int riga, const std::string& cco);
    void SetID_IVA(int riga, int idIva);
    // An amount typed: the line recomputed as the field says, then the VAT register
    // lines and the due-date preview.
    void SetImporto(int riga, TCampoVeloce campo, zel::Currency v);

    zel::Currency TIMPORTO() const, TIMPOSTA() const, TINDET() const;

    // Supplier, document number and date are there (the first missing one is told).
    bool Controlla();
    // Writes the entry into the editor's current entry; false when refused (told).
    bool TrasferisciInPrimaNota(TPrimaNota* frm);

private:
    void Calcola(TRigaVeloce& r, TCampoVeloce campo);
    void CalcolaRegistroIva();
    void CalcolaScadenze();

    TAmbienteRecord amb_;
    CAvviso avviso_;
    int FID_CAUS = 0;
};

}  // namespace zelvora
