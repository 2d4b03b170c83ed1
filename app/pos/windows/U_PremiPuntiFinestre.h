#pragma once
// TFPremiPunti ("Tabella punti", from the touch till's menu): the prizes for points,
// each written at "Salva"; the contribution with and without VAT follow each other.
// TFSaldoPunti ("Saldo punti", from the customer on the touch till): the customer's
// balance and the prizes chosen against it, which "Inserisci" adds to the receipt.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "app/pos/U_PremiPunti.h"
#include "platform/db/Dataset.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TFPremiPunti : public TShapedForm {
public:
    // `decimali`: the company's amount decimals.
    TFPremiPunti(zel::ui::TComponent* AOwner, TSQLConnection& dati, int decimali);
    ~TFPremiPunti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_PremiPunti.zfm

    zel::ui::TDataSource* DsPremi = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TEdit *SOGLIA_PUNTI = nullptr, *Articolo = nullptr, *QUANTITA = nullptr, *PREZZO = nullptr,
                   *PREZZO_IVATO = nullptr;
    zel::ui::TLabel *DES = nullptr, *IVA = nullptr;
    zel::ui::TButton *btnNuovo = nullptr, *btnSalva = nullptr, *btnElimina = nullptr;

    const std::vector<TPremioPunti>& Premi() const { return premi_; }

    void ArticoloExit();
    void PREZZOChange();
    void PREZZO_IVATOChange();
    void btnNuovoClick();
    void btnSalvaClick();
    void btnEliminaClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Carica(int id = 0);
    void MostraCorrente();
    TSQLConnection& dati_;
    int decimali_;
    zel::db::Dataset lista_;
    std::vector<TPremioPunti> premi_;
    TPremioPunti corrente_;
    bool CambiaPrezzo = false;
};

class TFSaldoPunti : public TShapedForm {
public:
    // `dimensione`: the grid's font size (the till's CassaDefaultSize).
    TFSaldoPunti(zel::ui::TComponent* AOwner, TSQLConnection& dati, int dimensione);
    ~TFSaldoPunti() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_SaldoPunti.zfm

    zel::ui::TDataSource* DsPremi = nullptr;
    zel::ui::TLabel *Cliente = nullptr, *Saldo = nullptr, *Resto = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    zel::ui::TButton *btnInserisci = nullptr, *btnChiudi = nullptr;

    // The customer (-2: the till's test receipt) and the points of the receipt being rung up.
    void CaricaPunti(int id_cliente, zel::Currency PuntiDocumento);
    // "Scegli" on a row (0 first).
    void Scegli(std::size_t riga, bool si);
    const TSceltaPremi* Scelta() const { return scelta_.get(); }
    // The till that receives the prizes: item, quantity, points, contribution.
    std::function<void(int, int, zel::Currency, zel::Currency)> AggiungiPremio;

    void btnInserisciClick();
    void btnChiudiClick();
    void FormClose(zel::ui::TCloseAction& Action);

private:
    void Mostra();
    TSQLConnection& dati_;
    zel::db::Dataset lista_;
    std::vector<TPremioPunti> premi_;
    std::unique_ptr<TSceltaPremi> scelta_;
    int FID_CLI = 0;
    std::string FCliente;
};

}  // namespace zelvora

namespace zelvora {

// TFPremioCliente: the customer campaign's prize (PREMI_CLIENTI 1) offered at the
// touch till; "Consegna Premio" puts it into the receipt, "Annulla" leaves it.
class TFPremioCliente : public TShapedForm {
public:
    TFPremioCliente(zel::ui::TComponent* AOwner, TSQLConnection& dati);
    static const zel::ui::TWindowClass& Classe();  // layout: U_PremioCliente.zfm

    zel::ui::TLabel *Campagna = nullptr, *CODA = nullptr, *CODN = nullptr, *DES = nullptr;
    zel::ui::TButton *btnConsegna = nullptr, *btnAnnulla = nullptr;

    void SetID_CLI(int id) { FID_CLI = id; }
    int ID_CLI() const { return FID_CLI; }
    // The till that takes the prize: its item.
    std::function<void(int ID_AAA)> Consegna;

    void btnConsegnaClick();
    void FormKeyDown(zel::ui::Word& Key, zel::ui::TShiftState Shift);

private:
    int FID_CLI = 0, premio_ = 0;
};

}  // namespace zelvora
