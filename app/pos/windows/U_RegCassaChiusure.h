#pragma once
// The end of a till's day: the list of closures of every register and day with
// receipts ("Chiusure registratore cassa", TFRegCassaChiusure) with the registers'
// takings causals and the selected day's VAT breakdown; the prepared takings
// entry ("Registrazione corrispettivi del giorno", TFRegCassaScrittura), saved
// only when it balances; the fiscal closure record of a zeroing ("Chiusura
// fiscale cassa", TFRegCassaChiusura).
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/pos/U_Corrispettivi.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

// Registers the three windows by class name.
void RegistraFinestreChiusureCassa();

class TFRegCassaChiusure : public TShapedForm {
public:
    TFRegCassaChiusure(zel::ui::TComponent* AOwner, TSQLConnection& dati);
    ~TFRegCassaChiusure() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_RegCassaChiusure.zfm

    zel::ui::TDataSource *DsElenco = nullptr, *DsIva = nullptr, *DsNomedoc = nullptr;
    zel::ui::TDBGrid *GrigliaElenco = nullptr, *GrigliaIva = nullptr, *GrigliaCausali = nullptr;
    zel::ui::TButton *btnModificaCausale = nullptr, *btnSalvaCausale = nullptr;

    void CaricaChiusure();
    void CaricaIva(zel::TDateTime giorno, int ID_NOMEDOC);
    void GeneraScrittura();
    // The list's current closure (updated in place by a save).
    TChiusuraCassa* ChiusuraCorrente();
    const std::vector<TChiusuraCassa>& Chiusure() const { return chiusure_; }
    zel::db::Dataset& NOMEDOC() { return nomedoc_; }

    void btnGeneraPropertiesButtonClick();
    void btnPrimaNotaPropertiesButtonClick();
    void btnModificaCausaleClick();
    void btnSalvaCausaleClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void MostraRiga(std::size_t i);
    void ScriviCausale(zel::db::Dataset& d);

    TSQLConnection& dati_;
    std::vector<TChiusuraCassa> chiusure_;
    std::vector<TIvaCorrispettivi> iva_;
    zel::db::Dataset elenco_, ivaDs_, nomedoc_, caus_;
    bool apertura_ = true;
};

class TFRegCassaScrittura : public TShapedForm {
public:
    TFRegCassaScrittura(zel::ui::TComponent* AOwner, TSQLConnection& dati);
    ~TFRegCassaScrittura() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_RegCassaScrittura.zfm

    zel::ui::TEdit *DATREG = nullptr, *CAUSALE_DES = nullptr, *REGISTRO_IVA = nullptr, *CAUSALE = nullptr;
    zel::ui::TDataSource *DsPNCONT = nullptr, *DsREIV = nullptr;
    zel::ui::TDBGrid *GrigliaPNCONT = nullptr, *GrigliaREIV = nullptr;
    zel::ui::TLabel* Sbilancio = nullptr;
    zel::ui::TButton *btnSalva = nullptr, *btnAnnulla = nullptr;

    // The entry shown for `chiusura`, which a save updates.
    void Prepara(TScritturaCorrispettivi s, TChiusuraCassa& chiusura);
    bool SalvaScrittura();
    const TScritturaCorrispettivi& Scrittura() const { return s_; }

    void btnSalvaClick();
    void btnAnnullaClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TSQLConnection& dati_;
    TScritturaCorrispettivi s_;
    TChiusuraCassa* chiusura_ = nullptr;
    zel::db::Dataset pncont_, reiv_;
};

class TFRegCassaChiusura : public TShapedForm {
public:
    TFRegCassaChiusura(zel::ui::TComponent* AOwner, TSQLConnection& dati);
    ~TFRegCassaChiusura() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_RegCassaChiusura.zfm

    zel::ui::TLabel* Chiave = nullptr;
    zel::ui::TComboBox* Cassa = nullptr;
    zel::ui::TDataSource* DsChiusura = nullptr;
    zel::ui::TButton *btnSalva = nullptr, *btnAnnulla = nullptr;

    // -1: a new record (insert state); else that record (edit state).
    void ApriChiusura(int ID);
    zel::db::Dataset& CASSA_CHIUSURA_FISCALE() { return rec_; }
    int ID_NOMEDOC() const;
    void SetID_NOMEDOC(int ID);

    void btnSalvaClick();
    void btnAnnullaClick();
    void FormCloseQuery(bool& CanClose);
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    TSQLConnection& dati_;
    zel::db::Dataset rec_;
    std::vector<int> casse_;
};

}  // namespace zelvora
