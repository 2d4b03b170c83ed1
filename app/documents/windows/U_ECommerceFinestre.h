#pragma once
// TFECAgg ("Invio/Ricezione dati"): the company's online shops on the record
// navigator, their sections of Prestashop.ini and the restart of their sync.
// TFECOrdini ("Stato ordini"): the orders the background worker collected, kept
// current by its order notice; TImportaOrdineEC shows one of them. Thin over the
// rules of U_ECommerce.
#include <functional>
#include <string>

#include "app/core/U_ServizioUtente.h"
#include "app/core/U_Tipi.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/WindowsForms.h"
#include "app/documents/U_ECommerce.h"
#include "app/records/windows/U_SchedaBase.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace ZWH::Zel2Commerce {
class TIZel2CommerceEntrypoint;
}

namespace zelvora {

// What the shop windows use of the program; the program sets it once its main
// window is up.
struct TAmbienteECommerce {
    TAmbienteRecord Record;
    std::function<std::string()> FilePrestashopIni;  // <company>/eCommerce/Prestashop.ini
    std::function<int()> NumeroAzienda;
    std::function<TCartellaDati()> CartellaDati;
    std::function<TTipoLan()> TipoLan;
    std::function<bool()> UpdateFromClient;  // [General] PrestashopUpdateFromClient of Zelvora.ini
    std::function<std::string()> Frase;      // the company pass phrase of the settings cipher
    IServizioUtentePtr Servizio;
    // The background worker's e-commerce entry point; null while no worker is connected.
    std::function<const ZWH::Zel2Commerce::TIZel2CommerceEntrypoint*()> Commercio;
    std::function<void(const std::string&)> ApriUrl;
    std::function<std::string()> FileGriglie;  // where grid layouts are kept (empty: none)
};
void ImpostaAmbienteECommerce(TAmbienteECommerce amb);
// Registers TFECAgg, TFECOrdini and TImportaOrdineEC with the window registry.
void RegistraFinestreECommerce();

class TFECAgg : public TSchedaBase {
public:
    TFECAgg(zel::ui::TComponent* AOwner, const TAmbienteECommerce& amb);
    ~TFECAgg() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ECAgg.zfm

    zel::ui::TEdit *ID_ECOMMERCE = nullptr, *SHOPNAME = nullptr, *SHOPURL = nullptr, *SHOPPANELURL = nullptr,
                   *SHOPURLWC = nullptr, *HOSTUSER = nullptr, *HOSTPASSWORD = nullptr;
    zel::ui::TComboBox *TIPO = nullptr, *LISTINO = nullptr, *CODICE = nullptr;
    zel::ui::TCheckBox *AUTOSYNC = nullptr, *AUTOSYNCWC = nullptr;
    zel::ui::TPageControl* Pagine = nullptr;
    zel::ui::TTabSheet *PagPrestashop = nullptr, *PagWooCommerce = nullptr;
    ZelBitBtn *BtnSincronizza = nullptr, *BtnUrl = nullptr, *BtnUrlWC = nullptr;

    void FormShow();
    void FormClose(zel::ui::TCloseAction& Action);
    void TIPOChange();
    void AUTOSYNCClick();
    void AUTOSYNCWCClick();
    void BtnSincronizzaClick();
    void BtnUrlClick();
    void BtnUrlWCClick();
    const TNegozioEC& Negozio() const { return n_; }

protected:
    void Mostra(int k) override;
    void NuovoRecord() override;
    int SalvaRecord(bool inserimento) override;
    std::string DomandaCancella() override;
    void CancellaRecord(int k) override;
    void StatoCambiato() override;

private:
    void Riempi();
    void Salva();
    bool WooCommerce() const { return TIPO->ItemIndex() == 1; }
    TAmbienteECommerce amb_;
    TNegozioEC n_;
    std::vector<std::pair<int, std::string>> listini_;
    int salvato_ = 0;      // the key of the shop just saved
    bool tenuto_ = false;  // the delete kept the shop (its sync could not be stopped)
};

class TFECOrdini : public TShapedForm {
public:
    TFECOrdini(zel::ui::TComponent* AOwner, const TAmbienteECommerce& amb);
    ~TFECOrdini() override;
    static const zel::ui::TWindowClass& Classe();  // layout: U_ECOrdini.zfm

    zel::ui::TDataSource* DsOrdini = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;

    void FormShow();
    void FormActivate();
    void FormClose(zel::ui::TCloseAction& Action);
    // Reads the orders again, the pages read before (one at least), keeping the
    // row shown when it is still there.
    void Ricarica();
    zel::db::Dataset& Ordini() { return ordini_; }
    // Orders read a page at a time as the list is scrolled to its last row.
    static constexpr int kPagina = 100;

private:
    void ApriOrdine();
    // Appends up to `quante` orders after those read; how many came.
    int Leggi(int quante);
    TAmbienteECommerce amb_;
    zel::db::Dataset ordini_;
    int letti_ = 0;
};

class TImportaOrdineEC : public TShapedForm {
public:
    TImportaOrdineEC(zel::ui::TComponent* AOwner, const TAmbienteECommerce& amb);
    static const zel::ui::TWindowClass& Classe();  // layout: U_ImportaOrdineEC.zfm

    zel::ui::TEdit *RIF = nullptr, *SHOPNAME = nullptr, *DATA = nullptr;
    zel::ui::TEdit *FATT_DENOM = nullptr, *FATT_INDIRIZZO = nullptr, *FATT_CAP = nullptr, *FATT_LOCALITA = nullptr,
                   *FATT_PROV = nullptr, *FATT_NAZ = nullptr, *FATT_PIVA = nullptr, *FATT_CF = nullptr,
                   *FATT_EMAIL = nullptr, *FATT_TEL = nullptr;
    zel::ui::TEdit *SPED_DENOM = nullptr, *SPED_INDIRIZZO = nullptr, *SPED_CAP = nullptr, *SPED_LOCALITA = nullptr,
                   *SPED_PROV = nullptr, *SPED_NAZ = nullptr, *SPED_TEL = nullptr, *SPED_EMAIL = nullptr,
                   *SPED_CLASS = nullptr;
    ZelBitBtn *BtnOk = nullptr, *BtnAnnulla = nullptr;

    // The order on the current row of the list's dataset.
    void Mostra(const zel::db::Dataset& ordine);
    void BtnOkClick();
    void BtnAnnullaClick();
};

}  // namespace zelvora
